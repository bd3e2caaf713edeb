/*
 * Holds the out-of-line half of the JSON value model: text that owns its bytes, integers stored as
 * decimal digits, and objects that keep their members in order. An object's vector of members is
 * the truth, and the hash index beside it stores only positions in that vector, so it can be
 * dropped and rebuilt at will. Lookups scan the vector until an index is held, then go through
 * hash_of and find_index. The index takes its memory from the same resource as the members.
 */
#include <charconv>
#include <cstring>
#include <functional>

#include "core/failure.hpp"
#include "core/json/value.hpp"

namespace vardel::json {
namespace {

// Small objects are searched in order; an index only pays off beyond a few members.
constexpr std::size_t INDEX_THRESHOLD = 8;

// Mixing in the kind usually sets the integer 66 and the string "66" apart; key equality still
// decides a match.
std::size_t hash_of(const Key& key) noexcept {
    return std::hash<std::string_view>{}(key.text()) ^ static_cast<std::size_t>(key.kind());
}

// A power of two, at least 16, that leaves half the slots free: 8 members get 16 slots, 9 need 18
// and get 32.
std::size_t index_capacity_for(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < 2 * count)
        capacity *= 2;
    return capacity;
}

}  // namespace

Text::Text(std::string_view text, std::uint8_t tag) : word_(0, tag, false) {
    // Empty text stays a null, unowned view, so the destructor has nothing to delete.
    if (text.empty()) return;
    char* copy = new char[text.size()];
    std::memcpy(copy, text.data(), text.size());
    data_ = copy;
    word_ = detail::TextWord(text.size(), tag, true);
}

Value::Value(int i) {
    // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room.
    char digits[16];
    const char* const end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    v_.emplace<IntegerText>(
        IntegerText{Text(std::string_view(digits, static_cast<std::size_t>(end - digits)))});
}

mpz_class Value::as_integer() const {
    return mpz_class(std::string(integer_text()), 10);
}

Object::Object(const Object& other) : members_(other.members_) {
    // A copied pmr vector uses the default resource, not the other's, so the index is built anew
    // there.
    if (other.index_.held()) rebuild_index(members_.size());
}

Object& Object::operator=(const Object& other) {
    // The copy is complete before this object changes, so a failed allocation while copying leaves
    // it intact.
    if (this != &other) *this = Object(other);
    return *this;
}

Object& Object::operator=(Object&& other) noexcept {
    if (this == &other) return *this;
    release_index();
    // Assignment does not carry a pmr resource along. With unequal resources the members are moved
    // one by one, and the other's index cannot be adopted because its slots belong to the other's
    // memory.
    const bool same_memory = members_.get_allocator() == other.members_.get_allocator();
    members_ = std::move(other.members_);
    if (same_memory) {
        index_ = std::exchange(other.index_, {});
    } else {
        other.release_index();
        if (members_.size() > INDEX_THRESHOLD) rebuild_index(members_.size());
    }
    return *this;
}

Object::~Object() {
    release_index();
}

void Object::release_index() noexcept {
    index_.release(members_.get_allocator().resource());
}

bool operator==(const Object& a, const Object& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.members_.size(); ++i) {
        if (!(a.members_[i].key == b.members_[i].key) ||
            !(a.members_[i].value == b.members_[i].value))
            return false;
    }
    return true;
}

// Values of different kinds are unequal, so integer 1 differs from floating 1.0, and a NaN differs
// even from itself.
bool operator==(const Value& a, const Value& b) {
    return a.v_ == b.v_;
}

// A result below members_.size() is a match; callers take anything else as absent. The hash must
// come from hash_of for the same key.
std::size_t Object::find_index(const Key& key, std::size_t hash) const noexcept {
    return index_.find(hash, members_.size(),
                       [&](std::size_t position) { return members_[position].key == key; });
}

void Object::rebuild_index(std::size_t count) {
    // Allocated before the old index goes, so a throw here leaves the object as it was.
    const detail::MemberIndex index = detail::MemberIndex::allocate(
        members_.get_allocator().resource(), index_capacity_for(count));
    release_index();
    index_ = index;
    for (std::size_t i = 0; i < members_.size(); ++i)
        index_.insert(i, hash_of(members_[i].key));
}

void Object::reserve(std::size_t count) {
    members_.reserve(count);
    if (count > INDEX_THRESHOLD && index_.slot_count() < index_capacity_for(count))
        rebuild_index(count);
}

Value& Object::set(Key key, Value value) {
    // Stays at the size when a scan finds no match, which is also where the new member will land.
    std::size_t position = members_.size();
    std::size_t hash = 0;
    if (!index_.held()) {
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (members_[i].key == key) {
                position = i;
                break;
            }
    } else {
        hash = hash_of(key);
        position = find_index(key, hash);
    }
    if (position < members_.size()) {
        members_[position].value = std::move(value);
        return members_[position].value;
    }
    members_.push_back(Member{std::move(key), std::move(value)});
    // Keeps the index at most half full: 32 slots take 16 members, and the 17th triggers a rebuild
    // to 64 that also enters the new member.
    if (index_.held() && 2 * members_.size() <= index_.slot_count())
        index_.insert(position, hash);
    else if (members_.size() > INDEX_THRESHOLD)
        rebuild_index(members_.size());
    return members_.back().value;
}

void Object::take_members(Member* first, Member* last) {
    // Makes room in the index for the whole range, so the loop inserts without a load check. The
    // range must not lie in this object, whose members may move here.
    reserve(members_.size() + static_cast<std::size_t>(last - first));
    for (Member* member = first; member != last; ++member) {
        std::size_t hash = 0;
        Member* same = nullptr;
        if (!index_.held()) {
            for (Member& held : members_)
                if (held.key == member->key) {
                    same = &held;
                    break;
                }
        } else {
            hash = hash_of(member->key);
            const std::size_t position = find_index(member->key, hash);
            if (position < members_.size()) same = &members_[position];
        }
        if (same != nullptr) {
            // A repeated key keeps its first place and takes the last value: a:1, b:2, a:3 becomes
            // a:3, b:2.
            same->value = std::move(member->value);
            continue;
        }
        members_.push_back(std::move(*member));
        if (index_.held())
            index_.insert(members_.size() - 1, hash);
        else if (members_.size() > INDEX_THRESHOLD)
            rebuild_index(members_.capacity());
    }
}

Value* Object::find(const Key& key) noexcept {
    return const_cast<Value*>(std::as_const(*this).find(key));
}

const Value* Object::find(const Key& key) const noexcept {
    if (!index_.held()) {
        for (const Member& member : members_)
            if (member.key == key) return &member.value;
        return nullptr;
    }
    const std::size_t position = find_index(key, hash_of(key));
    return position < members_.size() ? &members_[position].value : nullptr;
}

void Object::shrink_to_fit() {
    // Positions survive the move to smaller storage, so the index stays valid; its own slots are
    // not reduced.
    members_.shrink_to_fit();
}

Object& object_member(Value& parent, std::string_view parent_name, std::string_view key,
                      std::string_view needed_by) {
    if (!parent.is_object()) {
        throw Failure(std::string(parent_name) + " is not an object (needed by " +
                      std::string(needed_by) + ")");
    }
    return object_member(parent.as_object(), parent_name, key, needed_by);
}

Object& object_member(Object& parent, std::string_view parent_name, std::string_view key,
                      std::string_view needed_by) {
    Value* member = parent.find(Key::borrowed(key));
    // Tested first, since a kept value is not an object either and would otherwise be reported as
    // missing.
    if (member != nullptr && member->kind() == Kind::kept) {
        throw Failure(std::string(parent_name) + ": " + std::string(key) +
                      " is kept as text, which no step may read (needed by " +
                      std::string(needed_by) + ")");
    }
    if (member == nullptr || !member->is_object()) {
        throw Failure(std::string(parent_name) + " has no " + std::string(key) +
                      " object (needed by " + std::string(needed_by) + ")");
    }
    return member->as_object();
}

}  // namespace vardel::json
