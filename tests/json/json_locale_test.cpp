// Numbers read and write the same text whatever the process locale: the GUI takes the locale from
// the environment, and neither a comma nor a decimal point of several bytes may reach a number.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "json/json_object.h"

namespace vantoq::json {
namespace {

// Sets the process locale to one built for the test with localedef, so that none need be
// installed, and puts back the locale and LOCPATH it found.
class JsonLocaleTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        saved_locale_ = std::setlocale(LC_ALL, nullptr);
        if (const char* path = std::getenv("LOCPATH")) {
            saved_path_ = path;
        }
        const std::string source = GetParam();
        if (source == "C") {
            return;
        }
        std::string pattern = std::filesystem::temp_directory_path() / "vantoq-locale-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        const std::string name = source + ".UTF-8";
        const std::string command = "localedef -i " + source + " -f UTF-8 '" +
                                    (directory_ / name).string() + "' >/dev/null 2>&1";
        std::system(command.c_str());  // warnings give a nonzero status; setlocale decides
        setenv("LOCPATH", directory_.c_str(), 1);
        if (std::setlocale(LC_ALL, name.c_str()) == nullptr) {
            GTEST_SKIP() << "localedef could not build " << name;
        }
    }

    void TearDown() override {
        std::setlocale(LC_ALL, saved_locale_.c_str());
        if (saved_path_) {
            setenv("LOCPATH", saved_path_->c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
        if (!directory_.empty()) {
            std::filesystem::remove_all(directory_);
        }
    }

private:
    std::string saved_locale_;
    std::optional<std::string> saved_path_;
    std::filesystem::path directory_;
};

TEST_P(JsonLocaleTest, NumbersKeepTheirText) {
    const struct {
        const char* json;
        const char* written;
        const char* text;            // through a path that begins with "["
        const char* text_13_digits;  // through any other path
        const char* kept_13_digits;  // written after set_member_number
    } cases[] = {
        {"0.5", "0.5", "0.5", "0.5", "0.5"},
        {"0.1", "0.1", "0.1", "0.1", "0.1"},
        {"-1.25", "-1.25", "-1.25", "-1.25", "-1.25"},
        {"2.5e-3", "0.0025", "0.0025", "0.0025", "0.0025"},
        {"1e21", "1e+21", "1e+21", "1e+21", "1e+21"},
        {"1e-7", "1e-7", "1e-07", "1e-07", "1e-7"},
        {"1e-5", "0.00001", "1e-05", "1e-05", "0.00001"},
        {"5e-324", "5e-324", "4.94065645841247e-324", "4.940656458412e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e+308", "1.79769313486232e+308",
         "1.797693134862e+308", "1.797693134862e+308"},
        {"123456789012345680000", "123456789012345680000", "1.23456789012346e+20",
         "1.234567890123e+20", "123456789012300000000"},
        {"-0.0", "0", "0", "-0", "0"},
        {"3.141592653589793", "3.141592653589793", "3.14159265358979", "3.14159265359",
         "3.14159265359"},
        {"1234567.891", "1234567.891", "1234567.891", "1234567.891", "1234567.891"},
        {"0.30000000000000004", "0.30000000000000004", "0.3", "0.3", "0.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        JsonObject document;
        ASSERT_TRUE(document.parse(std::string(R"({"n":)") + c.json + "}"));
        EXPECT_EQ(document.to_json(), std::string(R"({"n":)") + c.written + "}");
        EXPECT_EQ(document.get_text("['n']"), c.text);
        EXPECT_EQ(document.get_text("n"), c.text_13_digits);
        document.set_member_number("n", document.get_member_number("n"));
        EXPECT_EQ(document.to_json(), std::string(R"({"n":)") + c.kept_13_digits + "}");
    }
    JsonObject text;
    text.parse(R"({"s":"-7.25"})");
    EXPECT_EQ(text.get_member_number("s"), -7.25);
}

// A comma, and a decimal point of two bytes (U+066B).
INSTANTIATE_TEST_SUITE_P(Locales, JsonLocaleTest, testing::Values("C", "de_DE", "ps_AF"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vantoq::json
