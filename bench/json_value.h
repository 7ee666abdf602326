// Just enough JSON to read the benchmark library's result files: objects,
// arrays, strings (escapes kept simple), numbers, true, false and null.
#pragma once

#include <cctype>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vkp::bench {

// Turns JSON text into a tree of values and looks members up by key. ParseDocument drives one
// recursive descent: Parse picks the kind of value from its first character and calls itself for
// the elements of arrays and objects. The parsing methods share one read position, which moves
// only forward, and failures end in an exception. Once built, the tree holds its own copies of the
// strings, so it does not need the source text.
struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

struct JsonValue {
    // Arrays and objects sit behind shared pointers, so copying a value shares its container
    // instead of duplicating it. A default-made value holds null.
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>, std::shared_ptr<JsonObject>> v;

    bool IsObject() const { return std::holds_alternative<std::shared_ptr<JsonObject>>(v); }
    bool IsArray() const { return std::holds_alternative<std::shared_ptr<JsonArray>>(v); }
    // Throws std::bad_variant_access when the value is of another kind, so test with IsObject
    // first.
    const JsonObject& Object() const { return *std::get<std::shared_ptr<JsonObject>>(v); }
    const JsonArray& Array() const { return *std::get<std::shared_ptr<JsonArray>>(v); }

    // A member of an object, or nullptr when absent (or not an object).
    const JsonValue* Find(std::string_view key) const
    {
        if (!IsObject()) return nullptr;
        // The map's transparent std::less<> lets the string_view be compared directly, without
        // building a std::string.
        const auto it = Object().find(key);
        return it == Object().end() ? nullptr : &it->second;
    }
    std::string String(std::string_view key, std::string fallback = {}) const
    {
        const JsonValue* m = Find(key);
        // A member of the wrong type gives the fallback just as an absent one does.
        return m && std::holds_alternative<std::string>(m->v) ? std::get<std::string>(m->v) : fallback;
    }
    double Number(std::string_view key, double fallback = 0) const
    {
        const JsonValue* m = Find(key);
        return m && std::holds_alternative<double>(m->v) ? std::get<double>(m->v) : fallback;
    }
};

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : s_(text) {}

    JsonValue ParseDocument()
    {
        JsonValue value = Parse();
        Space();
        if (i_ != s_.size()) Fail("text after the end");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error("bad JSON at character " + std::to_string(i_) + ": " + what);
    }
    void Space()
    {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    bool Eat(char c)
    {
        Space();
        // Leading whitespace stays consumed even when the character does not match.
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void Expect(char c)
    {
        if (!Eat(c)) Fail(std::string("expected ") + c);
    }
    bool Word(std::string_view w)
    {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }

    std::string ParseString()
    {
        Expect('"');
        std::string out;
        // Stops on the closing quote or at the end of the text; in the latter case the Expect
        // below reports the missing quote.
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c == '\\') {
                if (i_ >= s_.size()) Fail("cut escape");
                const char e = s_[i_++];
                switch (e) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'u':  // kept as '?': names and units here are plain ASCII
                    // The four digits are skipped unread. If this passes the end, the loop stops
                    // and Expect fails.
                    i_ += 4;
                    c = '?';
                    break;
                // Covers the escaped quote, backslash and slash, which stand for themselves.
                default: c = e; break;
                }
            }
            out += c;
        }
        Expect('"');
        return out;
    }

    JsonValue Parse()
    {
        Space();
        if (i_ >= s_.size()) Fail("unexpected end");
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            auto object = std::make_shared<JsonObject>();
            if (!Eat('}')) {
                do {
                    Space();
                    std::string key = ParseString();
                    // The right side of the assignment below runs first, so nested values are
                    // parsed before the key is moved; a repeated key keeps its last value.
                    Expect(':');
                    (*object)[std::move(key)] = Parse();
                } while (Eat(','));
                Expect('}');
            }
            return {object};
        }
        if (c == '[') {
            ++i_;
            auto array = std::make_shared<JsonArray>();
            if (!Eat(']')) {
                do array->push_back(Parse());
                while (Eat(','));
                Expect(']');
            }
            return {array};
        }
        if (c == '"') return {ParseString()};
        if (Word("true")) return {true};
        if (Word("false")) return {false};
        if (Word("null")) return {nullptr};
        // Numbers, and the nan/inf spellings the library may write.
        if (Word("NaN") || Word("nan") || Word("-nan")) return {std::numeric_limits<double>::quiet_NaN()};
        if (Word("inf") || Word("Infinity")) return {std::numeric_limits<double>::infinity()};
        // strtod needs a terminated string, which a view does not promise. For "12.5," it stops
        // after four characters, leaving the comma for the caller.
        const std::string rest(s_.substr(i_, 64));
        char* end = nullptr;
        const double number = std::strtod(rest.c_str(), &end);
        if (end == rest.c_str()) Fail("unexpected character");
        i_ += static_cast<std::size_t>(end - rest.c_str());
        return {number};
    }

    // Only a view: the text must outlive the parser.
    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace vkp::bench
