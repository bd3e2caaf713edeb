/*
 * Turns configuration values into JSON by recursive descent: copy converts scalars itself and
 * hands sequences and mappings to copy_collection, which calls copy again for each child. One
 * copier serves one top-level call, and its set of open collections stops cycles and excessive
 * depth. The alias budget is held by reference, so its count belongs to the caller and outlives
 * the copier.
 */
#include "core/genesis/config_copy.hpp"

#include <string>
#include <unordered_set>
#include <utility>

#include "core/failure.hpp"
#include "core/text/decimal_float.hpp"

namespace vardel {
namespace {

std::string mark_text(const config::Node& node) {
    return "line " + std::to_string(node.mark.line) + ", column " +
           std::to_string(node.mark.column);
}

class VerbatimCopier {
public:
    VerbatimCopier(std::string_view where, config::AliasBudget& budget)
        : where_(where), budget_(budget) {}

    json::Value copy(const config::Node& value);

private:
    json::Value copy_collection(const config::Node& value);
    [[noreturn]] void fail(const std::string& message) const {
        throw Failure(std::string(where_) + ": " + message);
    }

    std::string_view where_;
    config::AliasBudget& budget_;
    // The collections from the root down to the one being copied, identified by node address. Its
    // size is therefore the current nesting depth.
    std::unordered_set<const config::Node*> enclosing_;
};

json::Value VerbatimCopier::copy(const config::Node& value) {
    // Counted before anything is copied, so an exhausted budget stops the work before an aliased
    // subtree is expanded again.
    budget_.count(value, where_);
    switch (value.kind) {
        case config::Kind::null:
            return json::Value();
        case config::Kind::boolean:
            return json::Value(value.boolean);
        case config::Kind::integer:
            return json::Value(value.integer());
        case config::Kind::floating:
            return json::Value(value.floating());
        case config::Kind::string:
            return json::Value(value.text);
        case config::Kind::sequence:
        case config::Kind::mapping:
            break;
    }
    return copy_collection(value);
}

json::Value VerbatimCopier::copy_collection(const config::Node& value) {
    // Only ancestors are in the set, so a node aliased twice side by side is copied twice and not
    // refused. Testing this before the depth reports a cycle as a cycle.
    if (enclosing_.contains(&value)) {
        fail("the value contains itself (the " +
             std::string(value.kind == config::Kind::mapping ? "mapping" : "sequence") + " at " +
             mark_text(value) + ")");
    }
    // Scalars don't count as a level. With a limit of 2, [[1]] would copy, while [[[1]]] would
    // fail at the innermost sequence, with two already open.
    if (enclosing_.size() >= config::MAX_COPY_DEPTH)
        fail("the value nests deeper than " + std::to_string(config::MAX_COPY_DEPTH) + " levels");
    enclosing_.insert(&value);
    json::Value result;
    if (value.kind == config::Kind::sequence) {
        json::Array array;
        array.reserve(value.items().size());
        for (const config::Node* item : value.items())
            array.push_back(copy(*item));
        result = json::Value(std::move(array));
    } else {
        json::Object object;
        for (const auto& [key, member] : value.members()) {
            // json_key would refuse these too, but its message lacks the key's position.
            if (key->kind == config::Kind::sequence || key->kind == config::Kind::mapping) {
                fail("the key at " + mark_text(*key) + " is " + config::kind_form(*key) +
                     ", which cannot be a JSON object key");
            }
            // Keys don't pass through copy, so they are charged to the budget here.
            budget_.count(*key, where_);
            object.set(json_key(*key, where_), copy(*member));
        }
        result = json::Value(std::move(object));
    }
    // Without this, a later sibling alias of the same node would be taken for a cycle. A throw may
    // skip it, since the copier is then discarded.
    enclosing_.erase(&value);
    return result;
}

}  // namespace

json::Value verbatim_copy(const config::Node& value, std::string_view where,
                          config::AliasBudget& budget) {
    return VerbatimCopier(where, budget).copy(value);
}

json::Key json_key(const config::Node& value, std::string_view where) {
    using config::Kind;
    using KeyKind = json::Key::Kind;
    switch (value.kind) {
        case Kind::string:
            return json::Key(value.text);
        case Kind::integer:
            // Always decimal: an integer of value 16 gives the key "16", however the configuration
            // spelled it.
            return json::Key(KeyKind::integer, value.integer().get_str(10));
        case Kind::floating:
            return json::Key(KeyKind::floating, float_text(value.floating()));
        case Kind::boolean:
            return json::Key(KeyKind::boolean, value.boolean ? "true" : "false");
        case Kind::null:
            return json::Key(KeyKind::null, "null");
        case Kind::sequence:
        case Kind::mapping:
            break;
    }
    throw Failure(std::string(where) + ": " + config::kind_form(value) +
                  " cannot be a JSON object key");
}

}  // namespace vardel
