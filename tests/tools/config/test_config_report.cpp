#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>

#include "tests/tools/config/config_test_util.h"
#include "tools/config/config.h"

static std::string cfg_decode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += (char)std::stoi(s.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

TEST(config_report, percent_encoding)
{
    static const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a b", "a%20b"},
        {"x\ny", "x%0Ay"},
        {"**", "%2A%2A"},
        {"~-_.", "~-_."},
        {"AZaz09", "AZaz09"},
        {"\xC3\xA9", "%C3%A9"},
        {"&=?#/", "%26%3D%3F%23%2F"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buf[64];
        EXPECT_EQ(config_percent_encode(c.in, buf, sizeof(buf)), strlen(c.out));
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    // Stops where fewer than four characters of room remain; never half an escape.
    char small[8];
    EXPECT_EQ(config_percent_encode("abcdefgh", small, sizeof(small)), 5u);
    EXPECT_STREQ(small, "abcde");
    EXPECT_EQ(config_percent_encode("a b c", small, sizeof(small)), 5u);
    EXPECT_STREQ(small, "a%20b");
}

static ConfigSystemInfo cfg_info(void)
{
    ConfigSystemInfo info = {};
    strcpy(info.game_version, "1.2.3");
    strcpy(info.product, "Windows 11 Pro");
    strcpy(info.display_version, "23H2");
    strcpy(info.build, "22631");
    strcpy(info.processor, "Test CPU @ 3.0GHz");
    strcpy(info.adapter, "Test Adapter");
    info.memory_gb = 16;
    return info;
}

static const char CFG_BODY_HEAD[] =
    "**What happened?**\n\n\n**What were you doing just before?** (menus, a fight, after losing, changing "
    "settings...)\n\n\n**Log:** drag the selected file from the logs folder that just opened (";

TEST(config_report, body_and_address)
{
    const ConfigSystemInfo info = cfg_info();
    char body[CONFIG_REPORT_BODY_MAX];
    config_report_body(&info, "zeph-20240315-090000.log", body, sizeof(body));
    EXPECT_EQ(std::string(body),
              std::string(CFG_BODY_HEAD) +
                  "zeph-20240315-090000.log) into this box.\n\n---\nGame 1.2.3 | Windows 11 Pro 23H2 (build 22631) | "
                  "Test CPU @ 3.0GHz | Test Adapter | 16 GB\n");
    config_report_body(&info, NULL, body, sizeof(body));
    EXPECT_NE(strstr(body, "(zeph-....log)"), nullptr);

    static char url[CONFIG_REPORT_URL_MAX];
    config_report_url("https://tracker.test/new", body, url, sizeof(url));
    const std::string u = url;
    const std::string head = "https://tracker.test/new?title=Problem%3A%20&body=";
    ASSERT_EQ(u.rfind(head, 0), 0u) << u;
    EXPECT_EQ(cfg_decode(u.substr(head.size())), body);
    EXPECT_EQ(u.find(' '), std::string::npos);
    EXPECT_EQ(u.find('\n'), std::string::npos);

    // A body too long to fit keeps the address below 8192 characters.
    std::string big(3000, '*');
    config_report_url("https://tracker.test/new", big.c_str(), url, sizeof(url));
    EXPECT_LT(strlen(url), (size_t)CONFIG_REPORT_URL_MAX);
    EXPECT_GE(strlen(url), (size_t)CONFIG_REPORT_URL_MAX - 4);
    EXPECT_NE(url[strlen(url) - 1], '%');
    EXPECT_NE(url[strlen(url) - 2], '%');
}

TEST(config_report, windows_11_name)
{
    static const struct {
        const char* product;
        const char* build;
        const char* out;
    } cases[] = {
        {"Windows 10 Pro", "22631", "Windows 11 Pro"},           {"Windows 10 Pro", "22000", "Windows 11 Pro"},
        {"Windows 10 Home", "21999", "Windows 10 Home"},         {"Windows 10 Pro", "", "Windows 10 Pro"},
        {"Windows Server 2022", "22631", "Windows Server 2022"}, {"Windows 7", "7601", "Windows 7"},
    };
    for (const auto& c : cases) {
        char product[65];
        strcpy(product, c.product);
        config_fix_windows_name(product, c.build);
        EXPECT_STREQ(product, c.out) << c.product << " " << c.build;
    }
}

TEST(config_report, newest_log_by_name)
{
    const std::string dir = cfgtest_fresh_dir("report_logs");
    char name[MAX_PATH];
    EXPECT_EQ(config_newest_log(dir.c_str(), name, sizeof(name)), 0);
    cfgtest_write_file(dir + "\\zeph-20240101-101010.log", "old");
    cfgtest_write_file(dir + "\\zeph-20240315-090000.log", "new");
    cfgtest_write_file(dir + "\\zzz-20250101-000000.log", "not a game log");
    cfgtest_write_file(dir + "\\zeph-20250101-000000.txt", "not a log");
    ASSERT_EQ(config_newest_log(dir.c_str(), name, sizeof(name)), 1);
    EXPECT_STREQ(name, "zeph-20240315-090000.log");
}

TEST(config_report, file_version_or_question_mark)
{
    const std::string bin = cfgtest_bin_dir();
    char v[32];
    config_file_version((bin + "\\config_test_versioned.exe").c_str(), v, sizeof(v));
    EXPECT_STREQ(v, "1.2.3");
    config_file_version((bin + "\\no_such_program.exe").c_str(), v, sizeof(v));
    EXPECT_STREQ(v, "?");
    // A program without a version resource, as the main program may be.
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    config_file_version(self, v, sizeof(v));
    EXPECT_STREQ(v, "?");
}

// The report's text names no folder: the profile path would give away the
// user's name.
TEST(config_report, text_holds_no_user_path)
{
    const std::string root = cfgtest_fresh_dir("report_privacy");
    const std::string user_root = root + "\\Users\\Marker.Person";
    cfgtest_use_profile(user_root);
    const std::string program = user_root + "\\Games\\Zeph";
    cfgtest_make_dirs(program);
    ConfigSystemInfo info;
    config_gather_system_info(program.c_str(), &info);
    EXPECT_STREQ(info.game_version, "?");
    EXPECT_GT(info.memory_gb, 0u);
    EXPECT_NE(info.product[0], 0);
    char body[CONFIG_REPORT_BODY_MAX];
    config_report_body(&info, "zeph-20240315-090000.log", body, sizeof(body));
    const std::string b = body;
    EXPECT_EQ(b.find("Marker"), std::string::npos);
    EXPECT_EQ(b.find('\\'), std::string::npos);
    EXPECT_EQ(b.find(":\\"), std::string::npos);
    EXPECT_NE(b.find(std::string("Game ? | ") + info.product), std::string::npos);
}
