// One JSON document, read and edited through member paths.
//
// Every text that crosses this interface is GBK: JSON texts, paths and names are read as GBK, and
// texts handed back are GBK with "?" for a character GBK lacks. Page text is only ever read as
// JSON data; nothing in a document or a path is evaluated.
//
// Nothing throws. A path that cannot be followed, a text that is not JSON and a value that does
// not convert give the empty value of the result: "", 0, false, JsonValueType::Other.
//
// A document may be shared: objects made with copy() see one document, so an edit through one is
// seen through all of them, until one of them parses and so gets a document of its own. An object
// and its copies belong to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantoq::json {

// A chain of member-access steps: ".name", "['name']", "[\"name\"]" or "[index]"; the first step
// may be a bare name, as in "cursor" or "aweme_list[0].desc".
using JsonPath = std::string_view;

enum class JsonValueType : int32_t {
    Other = -1,
    Null = 0,  // null, or no value at all
    Boolean = 1,
    Number = 2,
    Object = 4,
    Array = 5,
    String = 6,
};

class JsonObject {
public:
    // The document is an empty object.
    JsonObject();
    ~JsonObject();

    JsonObject(JsonObject&& other) noexcept;
    JsonObject& operator=(JsonObject&& other) noexcept;
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    // A new object that shares this object's document.
    JsonObject copy() const;

    // Gives this object a document of its own, an empty object; copies keep the old one.
    void init_document();
    // Gives up this object's share of its document; every operation then gives its empty value.
    void release_document();

    // Replaces the document with the value of `json_text`: no value for an empty or white-space
    // text, null for a text that is not JSON. True when the document is neither null nor no value.
    bool parse(std::string_view json_text);
    // The whole document as compact JSON text; "" when it holds no value.
    std::string to_json() const;

    // The member `name` becomes the string `value`, or with `is_json` the JSON value of `value`;
    // an empty `value` is then first replaced by "{}" in the caller's text too.
    void set_member(std::string_view name, std::string& value, bool is_json = false);
    // The member `name` becomes the JSON value of `json_text`: no value for an empty text.
    void set_member_json(std::string_view name, std::string_view json_text);
    // The member `name` becomes `number`, kept to 13 significant digits.
    void set_member_number(std::string_view name, double number);
    double get_member_number(std::string_view name) const;
    std::string get_member_json(std::string_view name) const;

    // The value at `path` as text (true "-1", false "0", a number as decimal text), or with
    // `as_json` as JSON text.
    std::string get_text(JsonPath path, bool as_json = false) const;
    // A new object holding a copy of the value at `path`, made through its GBK JSON text.
    JsonObject get_object(JsonPath path) const;
    // The number of elements or members at `path`; -2 for null or no value, 0 when the path cannot
    // be followed.
    int32_t count(JsonPath path = {}) const;

    // Makes the target an array unless it is one, then appends `value` as a string, or with `raw`
    // as its JSON value.
    void array_push(std::string_view value, JsonPath path = {}, bool raw = false);
    JsonObject get_element_object(int32_t index, JsonPath path = {}) const;
    std::string get_element_text(int32_t index, JsonPath path = {}, bool as_json = false) const;
    // Sets the step `index` of the document itself: an array element (growing the array by at most
    // 65,536 elements; none for a negative index) or the member named by the index's decimal text.
    void set_element(int32_t index, std::string_view value, bool raw = false);
    // Removes one element of a document that is an array; a negative index counts from the end.
    void remove_element(int32_t index);
    // `path` is a member name, "[", an index and "]": removes that element of the array member.
    void remove_indexed(std::string_view path);

    // Null and Object give {}, Array gives []; any other kind changes nothing.
    void reset(JsonValueType kind);
    // The document becomes the string `value`, or with `raw` the JSON value of `value`.
    void set_value(std::string_view value, bool raw = false);
    // True when the member exists and is neither null nor no value.
    bool has_member(std::string_view name) const;
    // Replaces `names` with the member names (or element indexes) at `path`; returns their number.
    int32_t member_names(std::vector<std::string>& names, JsonPath path = {}) const;
    JsonValueType type_of(JsonPath path = {}) const;
    // The document becomes {}.
    void clear();

private:
    struct SharedDocument;
    explicit JsonObject(std::shared_ptr<SharedDocument> document);

    std::shared_ptr<SharedDocument> shared;
};

}  // namespace vantoq::json
