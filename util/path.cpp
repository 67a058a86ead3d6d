// POSIX implementation of util::path.
#include <util/path.h>

#include <util/assertion.h>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <ftw.h>
#include <ios>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace util {

bool path::exists(const std::string& p)
{
    struct stat st;
    if (::stat(p.c_str(), &st) == 0)
        return true;
    const int err = errno;
    assertion_check(err == ENOENT || err == ENOTDIR, "stat succeeded");
    return false;
}

std::int64_t path::file_size(const std::string& p)
{
    struct stat st;
    if (::stat(p.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t path::last_write_time(const std::string& p)
{
    struct stat st;
    if (::stat(p.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_mtime);
}

bool path::is_directory(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void path::create_directory(const std::string& p)
{
    if (::mkdir(p.c_str(), 0777) != 0)
        throw std::ios_base::failure("Cannot create directory: " + p, std::io_errc::stream);
}

std::string path::current_path()
{
    char buffer[1024];
    const bool ok = ::getcwd(buffer, sizeof buffer) != nullptr;
    assertion_check(ok, "getcwd() succeeded");
    return buffer;
}

bool path::is_relative(const std::string& p)
{
    return !p.empty() && p[0] != '/';
}

std::string path::absolute(const std::string& base, const std::string& p)
{
    assertion_check(!base.empty() && base[0] == '/', "is absolute");
    if (!is_relative(p))
        return p;
    if (base.back() == '/')
        return base + p;
    return base + '/' + p;
}

namespace {
int remove_entry(const char* name, const struct stat*, int, struct FTW*)
{
    return ::remove(name);
}
} // namespace

int path::remove_all(const std::string& p)
{
    assertion_check(!is_relative(p), "remove_all path is absolute");
    const int result = ::nftw(p.c_str(), remove_entry, 64, FTW_DEPTH | FTW_PHYS);
    assertion_check(result == 0, "ntfw() succeeded");
    return result;
}

struct path::file_list::const_iterator::impl {
    std::string name;
    DIR* dir = nullptr;

    ~impl()
    {
        if (dir)
            ::closedir(dir);
    }

    void next()
    {
        for (;;) {
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                ::closedir(dir);
                dir = nullptr;
                name.clear();
                return;
            }
            const std::string n = entry->d_name;
            if (n != "." && n != "..") {
                name = n;
                return;
            }
        }
    }
};

path::file_list::const_iterator::const_iterator(const std::string& folder) : impl_(std::make_shared<impl>())
{
    impl_->dir = ::opendir(folder.c_str());
    assertion_check(impl_->dir != nullptr, "directory opened");
    impl_->next();
}

bool path::file_list::const_iterator::ended() const
{
    return !impl_ || impl_->dir == nullptr;
}

path::file_list::const_iterator::reference path::file_list::const_iterator::operator*() const
{
    assertion_check(!ended(), "valid iterator");
    return impl_->name;
}

path::file_list::const_iterator::pointer path::file_list::const_iterator::operator->() const
{
    return &**this;
}

path::file_list::const_iterator& path::file_list::const_iterator::operator++()
{
    assertion_check(!ended(), "valid iterator");
    impl_->next();
    return *this;
}

path::file_list::const_iterator path::file_list::const_iterator::operator++(int)
{
    ++*this;
    return *this;
}

} // namespace util
