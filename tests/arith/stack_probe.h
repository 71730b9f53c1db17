// SPDX-License-Identifier: Apache-2.0 OR MIT
// Runs a function on a thread whose stack is a buffer painted with a known
// byte, then reports how deep the stack was written and keeps the buffer for
// inspection (what the function left behind in its dead frames).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tamok::test {

class stack_probe {
  public:
    static constexpr unsigned char kPaint = 0xA5;

    explicit stack_probe(std::size_t size = std::size_t{1} << 20)
        : size_(size), mem_(static_cast<unsigned char*>(std::aligned_alloc(4096, size)), std::free) {
        if (!mem_) throw std::bad_alloc();
    }

    // Bytes of stack written by fn, counted from the top of the stack down to
    // the deepest byte that no longer holds the paint. Includes what the
    // thread start writes (its descriptor and TLS live at the top of a stack
    // given by the caller): subtract the figure of an empty function.
    std::size_t run(const std::function<void()>& fn) {
        std::memset(mem_.get(), kPaint, size_);
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstack(&attr, mem_.get(), size_);
        pthread_t thread;
        std::function<void()> copy = fn;
        const int err = pthread_create(&thread, &attr, trampoline, &copy);
        pthread_attr_destroy(&attr);
        if (err != 0) throw std::runtime_error("pthread_create failed");
        pthread_join(thread, nullptr);
        std::size_t i = 0;
        while (i < size_ && mem_.get()[i] == kPaint) ++i;
        return size_ - i;
    }

    // Whether the stack as the last run left it contains these bytes.
    bool contains(const void* bytes, std::size_t n) const {
        const auto* b = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i + n <= size_; ++i)
            if (mem_.get()[i] == b[0] && std::memcmp(mem_.get() + i, b, n) == 0) return true;
        return false;
    }

  private:
    static void* trampoline(void* arg) {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    }

    std::size_t size_;
    std::unique_ptr<unsigned char, decltype(&std::free)> mem_;
};

}  // namespace tamok::test
