// A value that the document kept as text, printed from that text by the writer's own printer:
// the reader's events go to it as a walk of the built value would give them.

#include <optional>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/json/detail/sax_reader.hpp"
#include "core/json/value_text.hpp"

namespace vardel::json::detail {
namespace {

/// Gives the reader's events to the printer.
class KeptValueEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, KeptValueEvents> {
public:
    explicit KeptValueEvents(ValuePrinter& printer) : printer_(printer) {}

    bool Null() {
        printer_.literal("null");
        return true;
    }
    bool Bool(bool b) {
        printer_.literal(b ? "true" : "false");
        return true;
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        // The reader took this text before: a number it refused then never reaches the writer.
        std::optional<Value> number = number_value(std::string_view(text, length), true);
        if (number) print_value(printer_, *number);
        return number.has_value();
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        printer_.string(std::string_view(text, length));
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        printer_.key(std::string_view(text, length));
        return true;
    }
    bool StartObject() {
        printer_.open('{');
        return true;
    }
    bool StartArray() {
        printer_.open('[');
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        printer_.close('}');
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        printer_.close(']');
        return true;
    }

private:
    ValuePrinter& printer_;
};

}  // namespace

void print_kept_value(ValuePrinter& printer, const KeptText& kept) {
    // The text is read a second time here, after the rest of the document was checked and
    // changed; it reads as before unless the file was rewritten in the meantime. A document's
    // text is followed by the reader's padding; a copy of the value, which owns its text, is
    // padded here.
    std::string padded;
    const char* text = kept.text.view().data();
    if (kept.text.owned()) {
        padded.reserve(kept.text.view().size() + PADDING);
        padded.append(kept.text.view()).append(PADDING, '\0');
        text = padded.data();
    }
    rapidjson::StringStream stream(text);
    KeptValueEvents events(printer);
    rapidjson::Reader reader;
    if (!reader.Parse<PARSE_FLAGS | rapidjson::kParseStopWhenDoneFlag>(stream, events))
        throw Failure(std::string(kept.file.view()) + ": changed while it was read");
}

}  // namespace vardel::json::detail
