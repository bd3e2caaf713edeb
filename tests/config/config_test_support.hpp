// Helpers shared by the configuration tests.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <exception>
#include <string>
#include <string_view>

#include "core/config/config.hpp"
#include "core/failure.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel::config::test {

inline Document parse_yaml(std::string_view yaml) {
    return Document::parse(yaml, "test.yaml");
}

/// The value of top-level key `v`, the key every table row uses.
inline const Node& value_of(const Document& document) {
    return document.need("v");
}

/// A node as one short line: its kind and value ("int 16", "str 16", "float inf", "seq 2").
inline std::string typed(const Node& node) {
    switch (node.kind) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return node.boolean ? "bool true" : "bool false";
        case Kind::integer:
            return "int " + node.integer().get_str(10);
        case Kind::floating: {
            char buffer[64];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, node.floating()).ptr;
            return "float " + std::string(buffer, end);
        }
        case Kind::string:
            return "str " + std::string(node.text);
        case Kind::sequence:
            return "seq " + std::to_string(node.items().size());
        case Kind::mapping:
            return "map " + std::to_string(node.members().size());
    }
    return "?";
}

/// Anchored sequences of ten, each made of aliases to the one before ("billion laughs"):
/// the value of a<levels> expands to 10^(levels+1) strings.
inline std::string alias_expansion(int levels) {
    std::string yaml = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i <= levels; ++i) {
        const std::string name = std::to_string(i);
        const std::string previous = std::to_string(i - 1);
        yaml.append("a").append(name).append(": &a").append(name).append(" [");
        for (int k = 0; k < 10; ++k)
            yaml.append(k > 0 ? ", *a" : "*a").append(previous);
        yaml += "]\n";
    }
    return yaml;
}

using vardel::test::failure_of;

struct RuleCase {
    const char* yaml;  ///< the value of key v
    const char* expected;
};

// Applies `rule` to the value of v in "v: <yaml>"; a failure gives its message.
template <typename Rule>
inline void expect_rule(const RuleCase* cases, std::size_t count, Rule rule) {
    for (std::size_t i = 0; i < count; ++i) {
        const Document document = parse_yaml(std::string("v: ") + cases[i].yaml + "\n");
        const Node& value = value_of(document);
        std::string got;
        try {
            got = rule(value, document.locate("v", value));
        } catch (const Failure& e) {
            got = e.what();
        }
        EXPECT_EQ(got, cases[i].expected) << cases[i].yaml;
    }
}

}  // namespace vardel::config::test
