"""Every name that README.md and the pages of docs/ cite exists.

    python3 tests/scripts/test_docs_paths.py [repository root]

What a page cites, and how each is checked:
- links [text](target): a relative target is a file or folder beside the
  page (its "#part" left aside); web addresses are not followed;
- code, inline or in fenced blocks (not ```json blocks), read as words:
  - a word with "/" is a path of the tree (file or folder), unless it lies
    in a build tree (build/, build-asan/, build-release/: made by the build),
    starts with "./", "/", "~", "-" or holds a placeholder ("<", "*", "$",
    "{", "…");
  - a word ending in a source suffix (.sh, .py, .cpp, .h, .cel, .sql,
    .java, .cmake, .md) without "/" is the name of a file somewhere in the
    tree;
  - NORVALE_... names (settings in the environment or of CMake) appear in a
    script, a CMake file or a source file;
  - the targets of "cmake --build ... --target A B" are targets of the
    CMake files, and the "-R" / "-L" patterns of ctest match a test name or
    a label there.
A failure names the page, the line and the missing name.
"""
import os
import re
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-")
                       else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

SOURCE_SUFFIXES = (".sh", ".py", ".cpp", ".h", ".cel", ".sql", ".java", ".cmake", ".md")
BUILD_TREES = ("build/", "build-asan/", "build-release/")
SKIPPED_DIRS = {".git", "Testing"}
PLACEHOLDER = re.compile(r"[<>*${}…]")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
INLINE_CODE = re.compile(r"`([^`]+)`")
SETTING = re.compile(r"\bNORVALE_[A-Z0-9_]+")


def tree_files(root):
    """Paths of the tree's files relative to root, build trees left out."""
    files = []
    for folder, dirs, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS
                   and not (rel == "." and (d.startswith("build") or d.startswith(".")))]
        for name in names:
            files.append(os.path.normpath(os.path.join(rel, name)))
    return files


class Tree:
    """What the tree holds: file names, CMake targets, tests, labels, settings."""

    def __init__(self, root):
        self.root = root
        self.files = tree_files(root)
        self.basenames = {os.path.basename(f) for f in self.files}
        self.targets, self.tests, self.labels, self.settings = set(), set(), set(), set()
        for f in self.files:
            path = os.path.join(root, f)
            is_cmake = f.endswith("CMakeLists.txt") or f.endswith(".cmake")
            if not (is_cmake or f.endswith((".sh", ".py", ".cpp", ".h", ".java"))):
                continue
            try:
                with open(path, encoding="utf-8", errors="replace") as fh:
                    text = fh.read()
            except OSError:
                continue
            self.settings.update(SETTING.findall(text))
            if is_cmake:
                self.targets.update(re.findall(
                    r"\b(?:add_executable|add_library|add_custom_target|add_jar|add_unit_test)\(\s*([\w.+-]+)",
                    text))
                self.tests.update(re.findall(r"\badd_test\(\s*NAME\s+([\w.+-]+)", text))
                self.tests.update(re.findall(r"\badd_unit_test\(\s*([\w.+-]+)", text))
                for labels in re.findall(r"\bLABELS\s+([\w; ]+?)(?:\s+[A-Z_]{4,}\b|\))", text):
                    self.labels.update(re.split(r"[;\s]+", labels.strip()))
        # Fuzz targets become tests named after their program.
        self.tests.update(t for t in self.targets if t.startswith("fuzz_"))

    def exists(self, rel):
        return os.path.exists(os.path.join(self.root, rel))


def code_pieces(text):
    """(line number, code) of the inline code and of the fenced block lines."""
    pieces = []
    fence = None
    indented = False  # inside an indented code block
    previous = ""     # the line before
    in_list = False   # the paragraph before belongs to a list item
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            fence = None if fence is not None else stripped[3:].strip().lower()
            continue
        if fence is not None:
            if fence not in ("json", "text", "c"):
                pieces.append((number, stripped))
            continue
        # A block indented by four spaces after a blank line, unless it
        # continues a list item.
        if line.startswith("    ") and stripped and (indented or (not previous.strip() and not in_list)):
            indented = True
            pieces.append((number, stripped))
            previous = line
            continue
        indented = False
        if stripped:
            if re.match(r"(?:[-*]|\d+\.)\s", stripped):
                in_list = True
            elif not line.startswith(" "):
                in_list = False
        for code in INLINE_CODE.findall(line):
            pieces.append((number, code))
        previous = line
    return pieces


def problems_of_code(code, tree):
    """The names in one piece of code that the tree does not hold."""
    found = []
    for setting in SETTING.findall(code):
        if setting not in tree.settings:
            found.append(setting)
    words = code.replace("(", " ").replace(")", " ").replace(",", " ").replace(";", " ").split()
    for i, word in enumerate(words):
        word = word.strip("\"'").rstrip(".:")
        if not word or PLACEHOLDER.search(word) or word.startswith(("./", "/", "~", "-", "http")):
            continue
        if "=" in word:
            # A setting's value is checked when it is a path of the tree;
            # a bare file name there is the reader's own file.
            word = word.split("=", 1)[1].strip("\"'")
            if "/" not in word or PLACEHOLDER.search(word) or word.startswith(
                    ("./", "/", "~", "-", "http")) or word.startswith(BUILD_TREES):
                continue
        if "/" in word:
            if word.startswith(BUILD_TREES) or word in ("build", ".."):
                continue
            if not tree.exists(word.rstrip("/")):
                found.append(word)
        elif word.endswith(SOURCE_SUFFIXES) and not word.startswith("."):
            if word not in tree.basenames:
                found.append(word)
    # cmake --build DIR [--parallel N] --target A B ...
    if "--target" in words and words[:2] == ["cmake", "--build"]:
        for target in words[words.index("--target") + 1:]:
            if target.startswith("-") or target in ("&&", "|"):
                break
            if target not in tree.targets:
                found.append("target " + target)
    if words and words[0] == "ctest":
        for flag, known in (("-R", tree.tests), ("-L", tree.labels)):
            if flag in words and words.index(flag) + 1 < len(words):
                pattern = words[words.index(flag) + 1].strip("'\"")
                try:
                    if not any(re.search(pattern, name) for name in known):
                        found.append("ctest %s %s" % (flag, pattern))
                except re.error:
                    found.append("ctest %s %s (no pattern)" % (flag, pattern))
    return found


def page_problems(page, tree):
    with open(page, encoding="utf-8") as fh:
        text = fh.read()
    rel_page = os.path.relpath(page, tree.root)
    folder = os.path.dirname(page)
    problems = []
    for number, line in enumerate(text.splitlines(), 1):
        for target in LINK.findall(line):
            if re.match(r"[a-z]+:", target) or target.startswith("#"):
                continue
            path = target.split("#", 1)[0]
            if not os.path.exists(os.path.join(folder, path)):
                problems.append("%s:%d: link %s" % (rel_page, number, target))
    for number, code in code_pieces(text):
        for name in problems_of_code(code, tree):
            problems.append("%s:%d: %s" % (rel_page, number, name))
    return sorted(problems, key=lambda p: int(p.split(":")[1]))


def pages(root):
    found = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        found += sorted(os.path.join(docs, n) for n in os.listdir(docs) if n.endswith(".md"))
    return found


class DocsPathsTest(unittest.TestCase):
    def test_every_cited_name_exists(self):
        tree = Tree(ROOT)
        self.assertTrue(os.path.isdir(os.path.join(ROOT, "docs")), "docs/ is missing")
        problems = []
        for page in pages(ROOT):
            problems += page_problems(page, tree)
        self.assertEqual(problems, [], "names cited that the tree does not hold:\n"
                         + "\n".join(problems))

    def test_missing_names_are_found(self):
        # A small tree: each kind of citation once found, once missing.
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "scripts"))
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "scripts", "run.sh"), "w") as fh:
                fh.write('jobs=${NORVALE_JOBS:-1}\n')
            with open(os.path.join(root, "CMakeLists.txt"), "w") as fh:
                fh.write("add_executable(tool main.cpp)\nadd_test(NAME tool_tests COMMAND tool)\n"
                         "set_tests_properties(tool_tests PROPERTIES LABELS jvm TIMEOUT 5)\n")
            with open(os.path.join(root, "README.md"), "w") as fh:
                fh.write("Run `bash scripts/run.sh` or `bash scripts/gone.sh`; see [docs](docs/a.md)\n"
                         "and [more](docs/b.md). `NORVALE_JOBS=2` and `NORVALE_NOTHING=1`.\n\n"
                         "    cmake --build build --target tool lost\n"
                         "    ctest --test-dir build -R tool_ -L jvm\n"
                         "    ctest --test-dir build -R nothing_here\n"
                         "Outputs in `build/platform/server/bin/x`, `<your>/file.cel`, `run.sh`,"
                         " `other.py`.\n"
                         "\n- a list item\n\n    continued in/out of `scripts/run.sh`\n"
                         "\nProse.\n\n    NORVALE_JOBS=docs/gone.cel X=mine.cel bash scripts/run.sh\n")
            with open(os.path.join(root, "docs", "a.md"), "w") as fh:
                fh.write("```json\n{\"path\": \"not/checked\"}\n```\n```\nbash scripts/run.sh\n```\n")
            tree = Tree(root)
            problems = []
            for page in pages(root):
                problems += page_problems(page, tree)
            self.assertEqual(sorted(problems), sorted([
                "README.md:1: scripts/gone.sh",
                "README.md:2: NORVALE_NOTHING",
                "README.md:2: link docs/b.md",
                "README.md:4: target lost",
                "README.md:6: ctest -R nothing_here",
                "README.md:7: other.py",
                "README.md:15: docs/gone.cel",
            ]))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
