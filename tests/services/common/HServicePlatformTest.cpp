/*
 * Runs HServicePlatform::useOffscreenWithoutDisplay() under a table of display settings and checks
 * what QT_QPA_PLATFORM holds afterwards.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "services/common/HServicePlatform.h"

namespace {

// Sets or clears the three variables for one case and puts the process's
// values back afterwards.
class Environment
{
public:
    Environment()
    {
        for (int i = 0; i < 3; ++i) {
            // Kept apart from the value, because qgetenv returns an empty array both for an unset
            // variable and for one set to "".
            m_set[i] = qEnvironmentVariableIsSet(s_names[i]);
            m_saved[i] = qgetenv(s_names[i]);
        }
    }
    ~Environment()
    {
        for (int i = 0; i < 3; ++i)
            set(i, m_set[i] ? m_saved[i].constData() : nullptr);
    }
    void set(int i, const char *value)
    {
        // Null removes the variable while "" leaves it present but empty; the first two test rows
        // differ only in this.
        if (value)
            qputenv(s_names[i], QByteArray(value));
        else
            qunsetenv(s_names[i]);
    }

    static constexpr const char *s_names[3] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

private:
    bool m_set[3];
    QByteArray m_saved[3];
};

} // namespace

TEST(HServicePlatformTest, OffscreenOnlyWithoutAnyDisplay)
{
    const struct {
        const char *name;
        const char *display, *wayland, *platform; // null: unset
        bool platformSet;
        const char *platformAfter;
    } cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, true, "offscreen"},
        {"empty values count as unset", "", "", "", true, "offscreen"},
        {"X display", ":0", nullptr, nullptr, false, ""},
        {"Wayland display", nullptr, "wayland-0", nullptr, false, ""},
        {"platform named", nullptr, nullptr, "minimal", true, "minimal"},
        {"platform and display", ":1", nullptr, "xcb", true, "xcb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so its destructor also undoes what the tested call wrote before
        // the next row starts.
        Environment env;
        env.set(0, c.display);
        env.set(1, c.wayland);
        env.set(2, c.platform);
        HServicePlatform::useOffscreenWithoutDisplay();
        EXPECT_EQ(!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"), c.platformSet);
        // An unset variable reads as empty, so the ":0" row, which leaves the platform unset,
        // matches "".
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.platformAfter));
    }
}
