// A text sink that keeps what fillwick writes, for tests and fuzz targets of its filter.
#pragma once

#include <string>
#include <string_view>

#include "fillwick/substitution.hpp"

namespace vardel::test {

class Collected final : public fillwick::TextSink {
public:
    void write(std::string_view text) override { text_.append(text); }
    std::string& text() { return text_; }

private:
    std::string text_;
};

}  // namespace vardel::test
