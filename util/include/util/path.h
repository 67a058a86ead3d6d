// Thin helpers over the POSIX file API; paths are UTF-8 std::strings.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

namespace util {

struct path {
    // False for ENOENT and ENOTDIR; any other stat failure breaks "stat succeeded".
    static bool exists(const std::string& p);
    // -1 when stat fails.
    static std::int64_t file_size(const std::string& p);
    // Whole seconds since 1970; -1 when stat fails.
    static std::int64_t last_write_time(const std::string& p);
    static bool is_directory(const std::string& p);
    // Throws std::ios_base::failure "Cannot create directory: <path>".
    static void create_directory(const std::string& p);
    static std::string current_path();
    // Joins base and a relative path with one slash; an empty or absolute path comes back unchanged.
    static std::string absolute(const std::string& base, const std::string& p);
    static bool is_relative(const std::string& p);
    // Removes a tree depth first without following symbolic links; the path must be absolute.
    static int remove_all(const std::string& p);
    static std::string to_native_string_type(const std::string& p) { return p; }

    // Entries of one folder ("." and ".." skipped), in the order the file system gives them.
    class file_list {
    public:
        class const_iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = std::string;
            using difference_type = std::ptrdiff_t;
            using pointer = const std::string*;
            using reference = const std::string&;

            const_iterator() = default; // the end iterator
            explicit const_iterator(const std::string& folder);

            reference operator*() const;
            pointer operator->() const;
            const_iterator& operator++();
            const_iterator operator++(int);

            friend bool operator==(const const_iterator& a, const const_iterator& b)
            {
                return a.impl_ == b.impl_ || (a.ended() && b.ended());
            }
            friend bool operator!=(const const_iterator& a, const const_iterator& b) { return !(a == b); }

            struct impl;

        private:
            bool ended() const;
            std::shared_ptr<impl> impl_;
        };

        explicit file_list(std::string folder) : folder_(std::move(folder)) {}
        const_iterator begin() const { return const_iterator(folder_); }
        const_iterator end() const { return const_iterator(); }

    private:
        std::string folder_;
    };
};

} // namespace util
