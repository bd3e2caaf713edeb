#include "core/publish/publish.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/failure.hpp"
#include "core/program/program.hpp"

namespace vardel::publish {
namespace {

/// A temporary name is tried with these suffixes in turn: another run's, or a name that someone
/// placed there, is passed over, never reused.
constexpr int TEMPORARY_NAME_TRIES = 1000;

FileId id_of(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

std::string reason() {
    return std::strerror(errno);
}

bool is_source(const Source& source, const FileId& id) {
    return std::find(source.file_and_folders.begin(), source.file_and_folders.end(), id) !=
           source.file_and_folders.end();
}

/// "cl/genesis.ssz" is "cl" and "genesis.ssz"; "config.yaml" has no folder.
std::pair<std::string, std::string> split(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos) return {std::string(), std::string(name)};
    return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

std::string temporary_name(std::string_view name, int attempt) {
    auto [folder, base] = split(name);
    return (folder.empty() ? std::string() : folder + "/") + "." + base + ".tmp-" +
           std::to_string(attempt);
}

/// Creates each missing folder of `path`, outermost first, and returns those it created.
std::vector<std::string> create_folders(const std::string& path) {
    std::vector<std::string> created;
    std::filesystem::path prefix;
    for (const auto& part : std::filesystem::path(path)) {
        prefix /= part;
        if (part == "/" || part.empty()) continue;
        if (::mkdir(prefix.c_str(), FOLDER_MODE) == 0) {
            created.push_back(prefix.string());
        } else if (errno != EEXIST) {
            const int error = errno;
            for (; !created.empty(); created.pop_back())
                ::rmdir(created.back().c_str());
            throw Failure("cannot create the folder " + path + ": " + std::strerror(error));
        }
    }
    return created;
}

/// A file made and removed again: the one sure test that the folder takes new names, whatever
/// the permission bits say (root, a read-only mount, an immutable folder).
void check_writable(int folder_fd, const std::string& shown) {
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        const std::string probe = ".vardel-probe.tmp-" + std::to_string(attempt);
        const int fd = ::openat(folder_fd, probe.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlinkat(folder_fd, probe.c_str(), 0);
            return;
        }
        if (errno != EEXIST) throw Failure("cannot write into " + shown + ": " + reason());
    }
    throw Failure("cannot write into " + shown + ": no free temporary name");
}

}  // namespace

Source source_of(const std::string& path) {
    Source source{path, {}};
    struct stat status {};
    // A configuration that cannot be read is the loader's to report, with its own message.
    if (::stat(path.c_str(), &status) != 0) return source;
    source.file_and_folders.push_back(id_of(status));
    const auto add_folders_above = [&](const std::filesystem::path& file) {
        for (std::filesystem::path folder = file.parent_path(); !folder.empty();
             folder = folder.parent_path()) {
            if (::stat(folder.c_str(), &status) == 0 && !is_source(source, id_of(status)))
                source.file_and_folders.push_back(id_of(status));
            if (folder == folder.root_path()) break;
        }
    };
    // Both the folders the path names and those of the file it leads to: a configuration
    // reached through a link is held by either.
    std::error_code error;
    const std::filesystem::path named = std::filesystem::absolute(path, error);
    if (!error) add_folders_above(named.lexically_normal());
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (real) add_folders_above(real.get());  // a pipe (/dev/fd/N) lies in no folder
    return source;
}

Folder::Folder(const std::string& path, std::span<const FileName> names, const Source& source)
    : path_(path), source_(source) {
    if (path.empty()) throw Failure("cannot write into the folder \"\": no such folder");
    created_parents_ = create_folders(path);
    try {
        fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            throw Failure("cannot write into " + path +
                          (errno == ENOTDIR ? std::string(": not a folder") : ": " + reason()));
        struct stat status {};
        if (::fstat(fd_, &status) != 0)
            throw Failure("cannot write into " + path + ": " + reason());
        if (is_source(source, id_of(status)))
            throw Failure("cannot write into " + path + ": it holds the configuration " +
                          source.path);
        devices_.push_back(status.st_dev);
        sync_points_.emplace_back(".");
        check_writable(fd_, path);
        for (FileName name : names)
            add_file(name, FILE_MODE);
    } catch (...) {
        remove_created();
        throw;
    }
}

Folder::~Folder() {
    if (!committed_) remove_created();
}

std::string Folder::shown(std::string_view name) const {
    return path_ + (path_.ends_with('/') ? "" : "/") + std::string(name);
}

void Folder::add_folder(std::string_view folder, mode_t mode) {
    check_folder(std::string(folder), mode);
}

void Folder::add_file(FileName name, mode_t mode) {
    if (entry_index_.contains(std::string(name)))
        throw Failure("cannot write " + shown(name) + " twice");
    Entry entry{std::string(name), std::string(), mode, false};
    check_name(entry);
    entry_index_.emplace(entry.name, entries_.size());
    entries_.push_back(std::move(entry));
}

void Folder::check_folder(const std::string& folder, mode_t mode) {
    if (folder_set_.contains(folder)) return;
    const std::string parent = split(folder).first;
    if (!parent.empty()) check_folder(parent, FOLDER_MODE);
    const bool created = ::mkdirat(fd_, folder.c_str(), mode) == 0;
    if (created)
        created_folders_.push_back(folder);
    else if (errno != EEXIST)
        throw Failure("cannot create the folder " + shown(folder) + ": " + reason());
    const int sub = ::openat(fd_, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub < 0)
        throw Failure("cannot write into " + shown(folder) +
                      (errno == ENOTDIR ? std::string(": not a folder") : ": " + reason()));
    folders_.push_back(folder);
    folder_set_.insert(folder);
    struct stat status {};
    try {
        if (::fstat(sub, &status) != 0)
            throw Failure("cannot write into " + shown(folder) + ": " + reason());
        if (is_source(source_, id_of(status)))
            throw Failure("cannot write into " + shown(folder) + ": it holds the configuration " +
                          source_.path);
        // A folder made just now takes files as its parent did.
        if (!created) check_writable(sub, shown(folder));
        if (std::find(devices_.begin(), devices_.end(), status.st_dev) == devices_.end()) {
            devices_.push_back(status.st_dev);
            sync_points_.push_back(folder);
        }
    } catch (...) {
        ::close(sub);
        throw;
    }
    ::close(sub);
    if (!created && (status.st_mode & 07777 & ~mode) != 0)
        narrowed_.push_back({folder, static_cast<mode_t>(status.st_mode & 07777 & mode)});
}

void Folder::check_name(const Entry& entry) {
    const std::string folder = split(entry.name).first;
    if (!folder.empty()) check_folder(folder, FOLDER_MODE);
    struct stat folder_status {};
    if (::fstatat(fd_, folder.empty() ? "." : folder.c_str(), &folder_status, 0) != 0)
        throw Failure("cannot write into " + shown(folder) + ": " + reason());

    struct stat status {};
    if (::fstatat(fd_, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        throw Failure("cannot replace " + shown(entry.name) + ": " + reason());
    }
    if (S_ISDIR(status.st_mode))
        throw Failure("cannot replace " + shown(entry.name) + ": it is a folder");
    struct stat target {};
    const bool links_to_source =
        ::fstatat(fd_, entry.name.c_str(), &target, 0) == 0 && is_source(source_, id_of(target));
    if (is_source(source_, id_of(status)) || links_to_source)
        throw Failure("cannot replace " + shown(entry.name) + ": it is the configuration " +
                      source_.path);
    // In a sticky folder (/tmp) only the owner of a file, or of the folder, may rename it.
    const uid_t user = ::geteuid();
    if ((folder_status.st_mode & S_ISVTX) != 0 && user != 0 && status.st_uid != user &&
        folder_status.st_uid != user)
        throw Failure("cannot replace " + shown(entry.name) +
                      ": another user's file in a folder with the sticky bit");
}

Folder::Entry& Folder::entry_of(FileName name) {
    const auto found = entry_index_.find(std::string(name));
    if (found != entry_index_.end()) return entries_[found->second];
    throw Failure("cannot write " + shown(name) + ": not a file of this run");
}

void Folder::write(FileName name, std::string_view bytes) {
    Entry& entry = entry_of(name);
    if (!entry.temporary.empty()) throw Failure("cannot write " + shown(name) + " twice");
    int fd = -1;
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES && fd < 0; ++attempt) {
        const std::string temporary = temporary_name(name, attempt);
        fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      entry.mode);
        if (fd >= 0)
            entry.temporary = temporary;
        else if (errno != EEXIST)
            throw Failure("cannot create " + shown(temporary) + ": " + reason());
    }
    if (fd < 0) throw Failure("cannot write " + shown(name) + ": no free temporary name");
    try {
        write_all(fd, bytes);
    } catch (const Failure&) {
        const int error = errno;
        ::close(fd);
        throw Failure("cannot write " + shown(entry.temporary) + ": " + std::strerror(error));
    }
    if (::close(fd) != 0) throw Failure("cannot write " + shown(entry.temporary) + ": " + reason());
}

void Folder::commit() {
    for (const Entry& entry : entries_)
        if (entry.temporary.empty())
            throw Failure("cannot publish " + shown(entry.name) + ": not written");
    // The set is on the disk before any name leads to it.
    sync_file_systems();
    // Runs into one folder swap their sets one after the other, so the folder always ends with
    // the whole set of one of them.
    while (::flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) throw Failure("cannot lock " + path_ + ": " + reason());
    std::vector<bool> exchanged(entries_.size(), false);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        const char* from = entry.temporary.c_str();
        const char* to = entry.name.c_str();
        bool done = ::renameat2(fd_, from, fd_, to, RENAME_EXCHANGE) == 0;
        exchanged[i] = done;
        if (!done && errno == ENOENT) done = ::renameat2(fd_, from, fd_, to, RENAME_NOREPLACE) == 0;
        if (!done) {
            const int error = errno;
            undo_swaps(i);
            ::flock(fd_, LOCK_UN);
            throw Failure("cannot write " + shown(entry.name) + ": " + std::strerror(error));
        }
        entry.published = true;
    }
    try {
        sync_file_systems();  // and so are the renames
    } catch (...) {
        ::flock(fd_, LOCK_UN);
        throw;
    }
    // Only now, with the set in place: a failed run leaves every folder as it was.
    for (const Narrowed& folder : narrowed_)
        (void)::fchmodat(fd_, folder.folder.c_str(), folder.mode, 0);
    ::flock(fd_, LOCK_UN);
    committed_ = true;
    // The temporary names now hold the files they replaced.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (exchanged[i]) ::unlinkat(fd_, entries_[i].temporary.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
}

// One flush of each file system instead of one fsync for each file and folder: a devnet's keys
// are tens of thousands of small files in thousands of folders, each fsync a journal commit.
void Folder::sync_file_systems() const {
    for (const std::string& folder : sync_points_) {
        const int sub = ::openat(fd_, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sub < 0 || ::syncfs(sub) != 0) {
            const int error = errno;
            if (sub >= 0) ::close(sub);
            throw Failure("cannot write into " + shown(folder) + ": " + std::strerror(error));
        }
        ::close(sub);
    }
}

void Folder::undo_swaps(std::size_t count) noexcept {
    while (count-- > 0) {
        Entry& entry = entries_[count];
        const char* temporary = entry.temporary.c_str();
        const char* name = entry.name.c_str();
        // An exchange undone is the same exchange again; a file moved to a missing name goes
        // back to its temporary name.
        if (::renameat2(fd_, temporary, fd_, name, RENAME_EXCHANGE) != 0)
            ::renameat2(fd_, name, fd_, temporary, RENAME_NOREPLACE);
        entry.published = false;
    }
}

void Folder::remove_created() noexcept {
    if (fd_ >= 0) {
        for (const Entry& entry : entries_)
            if (!entry.temporary.empty() && !entry.published)
                ::unlinkat(fd_, entry.temporary.c_str(), 0);
        for (; !created_folders_.empty(); created_folders_.pop_back())
            ::unlinkat(fd_, created_folders_.back().c_str(), AT_REMOVEDIR);
        ::close(fd_);
        fd_ = -1;
    }
    // Only a folder still empty goes: another run may have begun to write into it.
    for (; !created_parents_.empty(); created_parents_.pop_back())
        ::rmdir(created_parents_.back().c_str());
}

}  // namespace vardel::publish
