// Growable buffer.
#include <util/basic_buffer.h>

#include <gtest/gtest.h>

#include <string>

TEST(BasicBuffer, EmptyBufferHasNoStorage)
{
    util::basic_buffer<char> b(0);
    EXPECT_EQ(nullptr, b.get());
    EXPECT_EQ(0u, b.size());
}

TEST(BasicBuffer, ReserveAllocatesExactlyAndKeepsContents)
{
    util::basic_buffer<unsigned char> b(2);
    b.get()[0] = 'a';
    b.get()[1] = 'b';
    const unsigned char* before = b.get();
    b.reserve(2); // not above the capacity: nothing happens
    EXPECT_EQ(before, b.get());
    b.reserve(10);
    EXPECT_EQ(10u, b.capacity());
    EXPECT_EQ(2u, b.size());
    EXPECT_EQ('a', b.get()[0]);
    EXPECT_EQ('b', b.get()[1]);
}

TEST(BasicBuffer, AppendGrowsAndResizeSetsSize)
{
    util::basic_buffer<char> b;
    const std::string first = "hello ", second = "world";
    b.append(first.data(), first.data() + first.size());
    b.append(second.data(), second.data() + second.size());
    b.append(second.data(), second.data()); // empty range
    EXPECT_EQ("hello world", std::string(b.get(), b.size()));
    b.resize(5);
    EXPECT_EQ("hello", std::string(b.get(), b.size()));
    EXPECT_THROW(b.append(second.data() + 1, second.data()), util::assertion_failure);
}
