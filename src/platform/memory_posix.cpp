// Memory for the game tables (POSIX): large tables in transparent huge pages
// where the system offers them, everything else from the C library.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"

namespace {

// The address sanitizer watches only the C library's blocks: with it every
// table comes from calloc, so an access past a table's end is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

constexpr std::size_t huge_page = std::size_t{2} << 20;

#ifdef MADV_HUGEPAGE
constexpr bool have_huge = !sanitized;
#else
constexpr bool have_huge = false;
#endif

bool in_huge_pages(std::size_t bytes) { return have_huge && bytes >= huge_page / 2; }

std::size_t rounded(std::size_t bytes) { return (bytes + huge_page - 1) & ~(huge_page - 1); }

}  // namespace

void* plat_table_alloc(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (!in_huge_pages(bytes)) return std::calloc(1, bytes);
#ifdef MADV_HUGEPAGE
    // Huge pages must start on a huge-page boundary: map one more than needed
    // and give back what lies before and after the aligned part.
    const std::size_t size = rounded(bytes), span = size + huge_page;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + huge_page - 1) & ~static_cast<std::uintptr_t>(huge_page - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (const std::uintptr_t end = start + span, used = aligned + size; end > used)
        munmap(reinterpret_cast<void*>(used), end - used);
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, size, MADV_HUGEPAGE);  // a hint: without it the table still works
    return p;
#else
    return nullptr;
#endif
}

void plat_table_free(void* p, std::size_t bytes) {
    if (!p) return;
    if (bytes == 0) bytes = 1;
    if (!in_huge_pages(bytes)) return std::free(p);
    munmap(p, rounded(bytes));
}
