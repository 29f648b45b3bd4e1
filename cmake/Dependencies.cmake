# Every third-party dependency is found here and nowhere else.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Network Xml Qml Concurrent Test)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)

# rapidjson is header-only; Debian's pkg-config name is case-sensitive.
pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON)
add_library(deps_rapidjson INTERFACE)
target_link_libraries(deps_rapidjson INTERFACE PkgConfig::RAPIDJSON)
target_compile_definitions(deps_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)

# libxlsxwriter: the XLSX writer and the generated sheets' picture hook.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)

# GMP's C++ classes: exact decimals (spreadsheet/model/HExactNumber).
pkg_check_modules(GMPXX REQUIRED IMPORTED_TARGET gmpxx gmp)

# zint has neither a .pc file nor a CMake config.
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(ZINT_LIBRARY zint REQUIRED)
add_library(deps_zint INTERFACE)
target_include_directories(deps_zint SYSTEM INTERFACE ${ZINT_INCLUDE_DIR})
target_link_libraries(deps_zint INTERFACE ${ZINT_LIBRARY})

if(NORVALE_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(NORVALE_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()

# The Java runtime is loaded at run time through QLibrary, never linked: the
# library needs jni.h only, the tests the path of libjvm.so (JAVA_JVM_LIBRARY)
# and javac for their small Java classes.
find_package(JNI REQUIRED COMPONENTS JVM)
add_library(deps_jni INTERFACE)
target_include_directories(deps_jni SYSTEM INTERFACE ${JAVA_INCLUDE_PATH} ${JAVA_INCLUDE_PATH2})
if(NORVALE_BUILD_TESTS)
    find_package(Java 17 REQUIRED COMPONENTS Development)
    include(UseJava)
endif()

# The SQLite C library: the report export benchmark's floor reads with it,
# and the SQL reader's tests ask SQLite itself how it reads a statement.
find_package(SQLite3 REQUIRED)
add_library(deps_sqlite3 INTERFACE)
target_link_libraries(deps_sqlite3 INTERFACE SQLite::SQLite3)

# ---- chart page renderer ----
# The off-screen web view of the renderer program; only that program links it.
find_package(Qt5 5.15 REQUIRED COMPONENTS WebEngineWidgets)
