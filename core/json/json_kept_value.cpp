// A value that the document kept as text, printed from that text as the writer prints a built
// one: the same indentation, escapes and number forms, a piece at a time through the buffer.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failure.hpp"
#include "core/json/detail/sax_reader.hpp"
#include "core/json/detail/text_output.hpp"

namespace vardel::json::detail {
namespace {

/// Prints the reader's events. An opening bracket is printed at once; whether the container is
/// empty ("{}", "[]") is known only when it closes or its first entry comes.
class KeptValuePrinter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, KeptValuePrinter> {
public:
    KeptValuePrinter(TextBuffer& out, std::size_t level) : out_(out), level_(level) {}

    bool Null() { return put(Value()); }
    bool Bool(bool b) { return put(Value(b)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        // The reader took this text before: a number it refused then never reaches the writer.
        std::optional<Value> number = number_value(std::string_view(text, length), true);
        return number && put(*number);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        entry();
        append_string(out_, std::string_view(text, length));
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        member();
        append_string(out_, std::string_view(text, length));
        out_.append(": ");
        after_key_ = true;
        return true;
    }
    bool StartObject() { return open('{'); }
    bool StartArray() { return open('['); }
    bool EndObject(rapidjson::SizeType count) { return close('}', count); }
    bool EndArray(rapidjson::SizeType count) { return close(']', count); }

private:
    bool put(const Value& value) {
        entry();
        append_value(out_, value, level_ + open_.size());
        return true;
    }

    /// What goes before a value: a key's value follows its key, an element its comma and line.
    void entry() {
        if (std::exchange(after_key_, false) || open_.empty()) return;
        member();
    }
    void member() {
        if (open_.back()) out_.append(',');
        open_.back() = true;
        out_.indent(level_ + open_.size());
    }

    bool open(char bracket) {
        entry();
        out_.append(bracket);
        open_.push_back(false);
        return true;
    }
    bool close(char bracket, rapidjson::SizeType count) {
        open_.pop_back();
        if (count > 0) out_.indent(level_ + open_.size());
        out_.append(bracket);
        return true;
    }

    TextBuffer& out_;
    std::size_t level_;
    std::vector<bool> open_;  ///< For each open container: whether an entry has been printed.
    bool after_key_ = false;
};

}  // namespace

void append_kept_value(TextBuffer& out, const Document::KeptText& kept, std::size_t level) {
    // The text is read a second time here, after the rest of the document was checked and
    // changed; it reads as before unless the file was rewritten in the meantime.
    rapidjson::StringStream stream(kept.text.data());
    KeptValuePrinter printer(out, level);
    rapidjson::Reader reader;
    if (!reader.Parse<PARSE_FLAGS | rapidjson::kParseStopWhenDoneFlag>(stream, printer))
        throw Failure(std::string(kept.file) + ": changed while it was read");
}

}  // namespace vardel::json::detail
