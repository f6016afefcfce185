/*
 * Checks what a JsonObject gives back after good, bad or no parsing, how values turn into text,
 * and how objects share and free a document. Most cases are table rows run in a loop, where
 * SCOPED_TRACE names the failing row. A path that begins with a bracket can read differently from
 * the same member named plainly, so both spellings are tried. The last test parses generated list
 * pages one after another into a single object, so each parse must fully replace the page before
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_object.h"
#include "util/encoding.h"
#include "util/gbk_literal.h"

namespace vantoq::json {
namespace {

using namespace vantoq::util::literals;
using util::utf8_to_gbk;

struct DocumentState {
    const char* name;
    const char* text;  // nullptr: never parsed
    bool parsed;
    const char* json;
    int32_t count;
    // -2 means the document has a value but no such member. 0 is an empty list, but also a
    // document that is null or has no value, where the path cannot be followed.
    int32_t list_count;  // of "['aweme_list']"
    JsonValueType type;
};

TEST(JsonObjectTest, DocumentStates) {
    // A failed parse still replaces the document: blank text leaves it without a value, garbage
    // leaves null. The text null gives false as well, yet 0, false and "" count as parsed.
    const std::vector<DocumentState> states = {
        {"new", nullptr, false, "{}", 0, -2, JsonValueType::Object},
        {"empty text", "", false, "", -2, 0, JsonValueType::Null},
        {"white space", " \t\r\n", false, "", -2, 0, JsonValueType::Null},
        {"garbage", "<html>", false, "null", -2, 0, JsonValueType::Null},
        {"null", "null", false, "null", -2, 0, JsonValueType::Null},
        {"zero", "0", true, "0", 0, -2, JsonValueType::Number},
        {"false", "false", true, "false", 0, -2, JsonValueType::Boolean},
        {"empty string", "\"\"", true, "\"\"", 0, -2, JsonValueType::String},
        {"array", " [1, 2] ", true, "[1,2]", 2, -2, JsonValueType::Array},
        {"object", "{\"aweme_list\": [], \"a\": 1}", true, "{\"aweme_list\":[],\"a\":1}", 2, 0,
         JsonValueType::Object},
    };
    for (const DocumentState& state : states) {
        SCOPED_TRACE(state.name);
        JsonObject document;
        if (state.text) {
            EXPECT_EQ(document.parse(state.text), state.parsed);
        }
        EXPECT_EQ(document.to_json(), state.json);
        EXPECT_EQ(document.count(), state.count);
        EXPECT_EQ(document.count("['aweme_list']"), state.list_count);
        EXPECT_EQ(document.type_of(), state.type);
        EXPECT_EQ(document.get_text("['has_more']"), "");
    }
}

TEST(JsonObjectTest, ValuesAsText) {
    JsonObject page;
    ASSERT_TRUE(page.parse(R"({"t": true, "f": false, "one": 1, "cursor": 1589000000000,
        "big": 12345678901234, "neg": -5, "half": 0.5, "pi": 3.14159265358979, "huge": 1e20,
        "s": "abc", "n": null, "cn": "\u4e2d\u6587", "emoji": "\ud83d\ude00", "o": {"k": [1]}})"));
    // big, with 14 digits, shows the difference between the two path forms: ['big'] returns it
    // whole, big returns 1.234567890123e+13. cursor has 13 digits and reads the same both ways.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Paths beginning with "[" read numbers through the plain text form.
        {"['t']", "-1"},
        {"['f']", "0"},
        {"['one']", "1"},
        {"['cursor']", "1589000000000"},
        {"['big']", "12345678901234"},
        {"['neg']", "-5"},
        {"['half']", "0.5"},
        {"['pi']", "3.14159265358979"},
        {"['huge']", "1e+20"},
        {"['s']", "abc"},
        {"['n']", ""},
        {"['missing']", ""},
        {"['missing']['deeper']", ""},
        {"['n']['deeper']", ""},
        {"['cn']", "中文"_gbk},
        {"['emoji']", "?"},
        {"['o']", "{\"k\":[1]}"},
        // Any other path reads a number to 13 significant digits.
        {"one", "1"},
        {"cursor", "1589000000000"},
        {"big", "1.234567890123e+13"},
        {"pi", "3.14159265359"},
        {"t", "-1"},
        {"o.k[0]", "1"},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(page.get_text(path), text);
    }
}

TEST(JsonObjectTest, GetTextAsJson) {
    JsonObject page;
    // Read as JSON, a null gives "null" and a missing member gives "", two cases that both read as
    // "" in plain text.
    page.parse(R"({"a": {"b": [1, "x", null]}, "n": null})");
    EXPECT_EQ(page.get_text("['a']", true), R"({"b":[1,"x",null]})");
    EXPECT_EQ(page.get_text("a.b[1]", true), "\"x\"");
    EXPECT_EQ(page.get_text("['n']", true), "null");
    EXPECT_EQ(page.get_text("['missing']", true), "");
    EXPECT_EQ(page.get_text("['missing'].x", true), "");
}

TEST(JsonObjectTest, CountAndTypeOnEveryKind) {
    JsonObject page;
    page.parse(R"({"list": [{}, {}, {}], "empty": [], "object": {"a": 1, "b": 2}, "nul": null,
        "text": "abc", "number": 7, "flag": true})");
    const std::vector<std::tuple<std::string, int32_t, JsonValueType>> cases = {
        {"list", 3, JsonValueType::Array},    {"empty", 0, JsonValueType::Array},
        {"object", 2, JsonValueType::Object}, {"nul", -2, JsonValueType::Null},
        {"missing", -2, JsonValueType::Null}, {"text", 0, JsonValueType::String},
        {"number", 0, JsonValueType::Number}, {"flag", 0, JsonValueType::Boolean},
    };
    for (const auto& [name, count, type] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(page.count("['" + name + "']"), count);
        EXPECT_EQ(page.count(name), count);
        EXPECT_EQ(page.type_of(name), type);
        // type_of always joins with a dot, which a leading bracket cannot follow.
        EXPECT_EQ(page.type_of("['" + name + "']"), JsonValueType::Other);
    }
    // missing alone gives -2 and Null; one step further there is nothing to step from, so the
    // results change to 0 and Other.
    EXPECT_EQ(page.count("missing.deeper"), 0);
    EXPECT_EQ(page.type_of("missing.deeper"), JsonValueType::Other);
}

TEST(JsonObjectTest, CursorThroughGetObject) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {R"({"cursor": 18})", "18"},
        {R"({"cursor": 1589000000000})", "1589000000000"},
        {R"({"cursor": null})", "null"},
        {R"({"cursor": "abc"})", "\"abc\""},
        {R"({"cursor": "中文"})", "\"中文\""_gbk},
        {R"({"cursor": {"b": 1, "a": [true]}})", R"({"b":1,"a":[true]})"},
        {R"({"max_cursor": 18})", ""},
        {"", ""},
        {"not json", ""},
    };
    for (const auto& [page_text, cursor] : cases) {
        SCOPED_TRACE(page_text);
        JsonObject page;
        // The page texts are UTF-8 and are converted here, while the expected Chinese text is
        // already GBK through its literal.
        page.parse(utf8_to_gbk(page_text));
        EXPECT_EQ(page.get_object("cursor").to_json(), cursor);
    }
    EXPECT_EQ(JsonObject().get_object("cursor").to_json(), "");
}

TEST(JsonObjectTest, GetObjectIsIndependentOfItsSource) {
    JsonObject page;
    page.parse(R"({"cursor": {"a": 1}})");
    JsonObject cursor = page.get_object("cursor");
    // The page is edited after the value was taken out; a shared tree would turn the cursor's 1
    // into 2.
    page.set_member_json("cursor.a", "2");
    EXPECT_EQ(cursor.to_json(), R"({"a":1})");
    EXPECT_EQ(cursor.get_text("a"), "1");
}

TEST(JsonObjectTest, CopiesShareOneDocumentUntilOneParses) {
    JsonObject source;
    source.parse(R"({"a": 1})");
    JsonObject copy = source.copy();
    // Edits through either object reach the one shared document, so b and c appear in both.
    // Parsing then gives source a new document and leaves the old one to copy.
    source.set_member_json("b", "2");
    copy.set_member_json("c", "3");
    EXPECT_EQ(source.to_json(), R"({"a":1,"b":2,"c":3})");
    EXPECT_EQ(copy.to_json(), source.to_json());

    source.parse("[9]");
    EXPECT_EQ(source.to_json(), "[9]");
    EXPECT_EQ(copy.to_json(), R"({"a":1,"b":2,"c":3})");
    // source left the shared document when it parsed "[9]", so clearing copy cannot reach it.
    copy.clear();
    EXPECT_EQ(source.to_json(), "[9]");
}

// Edits nest a document past any depth a text may have, arrays and objects alike, among siblings
// of every kind; its last owner must free it without recursing.
TEST(JsonObjectTest, FreesADocumentDeeperThanTheCallStack) {
    constexpr int kLevels = 250;  // an object and an array each, 500 deep
    // Each chunk stays at about 500 levels so that it can be parsed; grafting 200 of them into one
    // another gives about 100,000.
    constexpr int kChunks = 200;
    std::string chunk;
    std::string step;
    for (int i = 0; i < kLevels; ++i) {
        chunk += R"({"a": [)";
        step += ".a[0]";
    }
    chunk += "{}";
    // Closes each level and adds siblings after the nested element 0: "leaf" is element 1, the
    // number 2, the empty array 3 and the object with k 4.
    for (int i = 0; i < kLevels; ++i) {
        chunk += R"(, "leaf", 1, [], {"k": [true, null]}]})";
    }

    JsonObject document;
    document.set_member_json("a", chunk);
    std::string innermost = "a" + step;
    for (int i = 1; i < kChunks; ++i) {
        // The innermost object is still {}, so the next chunk becomes its member a. The path then
        // grows by .a and 250 steps of .a[0] to reach the new innermost object.
        document.set_member_json(innermost + ".a", chunk);
        innermost += ".a" + step;
    }
    ASSERT_EQ(document.type_of(innermost), JsonValueType::Object);
    // Cutting the final "0]" and adding "4]" moves from the nested element to its last sibling,
    // whose k[0] is true and reads -1.
    ASSERT_EQ(document.get_text(innermost.substr(0, innermost.size() - 2) + "4].k[0]"), "-1");

    // The copy keeps the deep tree alive through document's parse, so the tree is freed only when
    // copy releases it.
    JsonObject copy = document.copy();
    document.parse("{}");
    EXPECT_EQ(copy.type_of(innermost), JsonValueType::Object);
    EXPECT_EQ(document.type_of(innermost), JsonValueType::Other);
    copy.release_document();
    EXPECT_EQ(copy.type_of(), JsonValueType::Other);
}

TEST(JsonObjectTest, WithoutDocumentEveryOperationGivesItsEmptyValue) {
    JsonObject document;
    // After the release there is nothing to parse into, so even valid text gives false. count
    // gives 0 and type_of Other, unlike a null document with its -2 and Null.
    document.release_document();
    EXPECT_FALSE(document.parse("[1]"));
    EXPECT_EQ(document.to_json(), "");
    EXPECT_EQ(document.count(), 0);
    EXPECT_EQ(document.type_of(), JsonValueType::Other);
    EXPECT_EQ(document.get_text("a"), "");
    EXPECT_EQ(document.get_object("a").to_json(), "");
    document.set_member_json("a", "1");
    EXPECT_FALSE(document.has_member("a"));
}

// A list page of the shape the query workers read, through the paths they read it with.
std::string list_page(int items, const std::string& has_more) {
    std::string list;
    for (int k = 0; k < items; ++k) {
        // The ids have 19 digits, more than a double holds exactly, so they are quoted in the JSON
        // and come back digit for digit.
        const std::string id = std::to_string(7000000000000000000LL + k);
        if (k > 0) {
            list += ",";
        }
        list += R"({"aweme_id": ")" + id + R"(", "desc": "第)" + std::to_string(k) +
                R"(个", "share_info": {"share_desc": "分享)" + std::to_string(k) +
                R"("}, "video": {"play_addr": {"uri": "v0200)" + std::to_string(k) +
                R"("}, "dynamic_cover": {"url_list": ["https://p.example/)" + std::to_string(k) +
                R"(.webp", "second"]}}, "music": {"play_url": {"uri": "m)" + std::to_string(k) +
                R"(.mp3"}}, "text_extra": [{"hashtag_name": "first"},
                {"hashtag_name": "话题"}]})";
    }
    return utf8_to_gbk(R"({"status_code": 0, "aweme_list": [)" + list + R"(], "has_more": )" +
                       has_more + R"(, "max_cursor": 1589000000000, "cursor": 18})");
}

TEST(JsonObjectTest, ReadsAListPageThroughTheWorkersPaths) {
    JsonObject page;
    page.parse(list_page(21, "true"));
    ASSERT_EQ(page.count("['aweme_list']"), 21);
    EXPECT_EQ(page.get_text("['has_more']"), "-1");
    EXPECT_EQ(page.get_text("['max_cursor']"), "1589000000000");
    EXPECT_EQ(page.get_object("cursor").to_json(), "18");
    for (int i = 0; i < 21; ++i) {
        const std::string k = std::to_string(i);
        SCOPED_TRACE(k);
        const std::string item = "['aweme_list'][" + k + "]";
        EXPECT_EQ(page.get_text(item + ".video['play_addr'].uri"), "v0200" + k);
        EXPECT_EQ(page.get_text(item + "['share_info']['share_desc']"), utf8_to_gbk("分享" + k));
        EXPECT_EQ(page.get_text(item + ".desc"), utf8_to_gbk("第" + k + "个"));
        EXPECT_EQ(page.get_text(item + ".video['dynamic_cover']['url_list'][0]"),
                  "https://p.example/" + k + ".webp");
        EXPECT_EQ(page.get_text(item + "['aweme_id']"), std::to_string(7000000000000000000LL + i));
    }
    // Items run from 0 to 20, so 21 selects nothing and the steps after it cannot be followed; the
    // text is "" either way.
    EXPECT_EQ(page.get_text("['aweme_list'][21].video['play_addr'].uri"), "");
    EXPECT_EQ(page.get_text("['aweme_list'][0].music['play_url'].uri"), "m0.mp3");
    EXPECT_EQ(page.get_text("['aweme_list'][0]['text_extra'][1]['hashtag_name']"), "话题"_gbk);

    // The next page replaces this one; a page without items counts below 1.
    page.parse(list_page(0, "0"));
    EXPECT_EQ(page.count("['aweme_list']"), 0);
    EXPECT_EQ(page.get_text("['has_more']"), "0");
    EXPECT_EQ(page.get_text("['aweme_list'][0].music['play_url'].uri"), "");
    page.parse(list_page(1, "1"));
    // The number 1 reads "1", whereas true on the first page read "-1".
    EXPECT_EQ(page.get_text("['has_more']"), "1");
}

}  // namespace
}  // namespace vantoq::json
