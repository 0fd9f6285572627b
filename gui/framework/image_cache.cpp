#include "gui/framework/image_cache.h"

#include <cstring>
#include <new>

// A table that cannot grow leaves the entry out instead of ending the program; each add checks.
namespace {
bool gHashAddFailed = false;
} // namespace
#define HASH_NONFATAL_OOM 1
#define uthash_nonfatal_oom(element) (gHashAddFailed = true)
#include <uthash.h>

#include "gui/canvas/image_decoder.h"

namespace {

constexpr const char* PLACEHOLDER_PATH = "file://invalid.png";
// An image file larger than this is refused before it is read into memory.
constexpr size_t MAX_ENCODED_IMAGE = size_t{16} << 20;

} // namespace

struct CImageCache::PATH_ENTRY {
    char Path[IMAGE_PATH_MAX + 1];
    std::unique_ptr<CBitmap> Bitmap;
    UT_hash_handle hh;
};

struct CImageCache::INDEX_ENTRY {
    uint32_t Index;
    std::unique_ptr<CBitmap> Bitmap;
    UT_hash_handle hh;
};

struct CImageCache::NAME_ENTRY {
    uint8_t Name[IMAGE_NAME_SIZE];
    std::unique_ptr<CBitmap> Bitmap;
    UT_hash_handle hh;
};

CImageCache& GetImageCache()
{
    static CImageCache cache;
    return cache;
}

CImageCache::~CImageCache()
{
    auto clear = [](auto*& table) {
        using ENTRY = std::remove_reference_t<decltype(*table)>;
        ENTRY* entry;
        ENTRY* next;
        HASH_ITER(hh, table, entry, next)
        {
            HASH_DEL(table, entry);
            delete entry;
        }
    };
    clear(m_paths);
    clear(m_indexes);
    clear(m_names);
}

std::unique_ptr<CBitmap> CImageCache::Decode(std::unique_ptr<uint8_t[]> bytes, size_t size) const
{
    if (!bytes || size == 0 || size > MAX_ENCODED_IMAGE) {
        return nullptr;
    }
    return DecodeImage({bytes.get(), size});
}

void CImageCache::LoadPlaceholder()
{
    if (m_placeholder || m_sources.ReadFile == nullptr) {
        return;
    }
    size_t size = 0;
    auto bytes = m_sources.ReadFile(PLACEHOLDER_PATH, &size);
    m_placeholder = Decode(std::move(bytes), size);
}

const CBitmap* CImageCache::LoadImageByPath(const char* path)
{
    if (path == nullptr) {
        return m_placeholder.get();
    }
    const size_t length = strnlen(path, IMAGE_PATH_MAX + 1);
    if (length > IMAGE_PATH_MAX) {
        return m_placeholder.get();
    }
    PATH_ENTRY* found = nullptr;
    HASH_FIND(hh, m_paths, path, length, found);
    if (found != nullptr) {
        return found->Bitmap.get();
    }
    size_t size = 0;
    // The size is only known once the read has returned, so the read comes first.
    std::unique_ptr<uint8_t[]> bytes = m_sources.ReadFile != nullptr ? m_sources.ReadFile(path, &size) : nullptr;
    auto decoded = Decode(std::move(bytes), size);
    if (!decoded) {
        return m_placeholder.get();
    }
    auto* entry = new (std::nothrow) PATH_ENTRY{};
    if (entry == nullptr) {
        return m_placeholder.get();
    }
    std::memcpy(entry->Path, path, length);
    entry->Bitmap = std::move(decoded);
    gHashAddFailed = false;
    HASH_ADD(hh, m_paths, Path, length, entry);
    if (gHashAddFailed) {
        delete entry;
        return m_placeholder.get();
    }
    return entry->Bitmap.get();
}

const CBitmap* CImageCache::LoadImageById(const uint8_t* fileGuid, uint16_t index)
{
    if (index != 0) {
        // The index alone is the key: the front end has one resource file.
        const uint32_t key = index;
        INDEX_ENTRY* found = nullptr;
        HASH_FIND(hh, m_indexes, &key, sizeof(key), found);
        if (found != nullptr) {
            return found->Bitmap.get();
        }
        size_t size = 0;
        std::unique_ptr<uint8_t[]> bytes =
            m_sources.ReadResourceImage != nullptr ? m_sources.ReadResourceImage(fileGuid, index, &size) : nullptr;
        auto decoded = Decode(std::move(bytes), size);
        auto* entry = decoded ? new (std::nothrow) INDEX_ENTRY{key, std::move(decoded), {}} : nullptr;
        if (entry == nullptr) {
            return m_placeholder.get();
        }
        gHashAddFailed = false;
        HASH_ADD(hh, m_indexes, Index, sizeof(key), entry);
        if (gHashAddFailed) {
            delete entry;
            return m_placeholder.get();
        }
        return entry->Bitmap.get();
    }
    if (fileGuid == nullptr) {
        return m_placeholder.get();
    }
    NAME_ENTRY* found = nullptr;
    HASH_FIND(hh, m_names, fileGuid, IMAGE_NAME_SIZE, found);
    if (found != nullptr) {
        return found->Bitmap.get();
    }
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes =
        m_sources.ReadFvFile != nullptr ? m_sources.ReadFvFile(fileGuid, &size) : nullptr;
    auto decoded = Decode(std::move(bytes), size);
    auto* entry = decoded ? new (std::nothrow) NAME_ENTRY{} : nullptr;
    if (entry == nullptr) {
        return m_placeholder.get();
    }
    std::memcpy(entry->Name, fileGuid, IMAGE_NAME_SIZE);
    entry->Bitmap = std::move(decoded);
    gHashAddFailed = false;
    HASH_ADD(hh, m_names, Name, IMAGE_NAME_SIZE, entry);
    if (gHashAddFailed) {
        delete entry;
        return m_placeholder.get();
    }
    return entry->Bitmap.get();
}

const CBitmap* CImageCache::StoreRawPixels(const uint32_t* pixels, size_t length, int32_t width, int32_t height,
                                           const uint8_t* name)
{
    auto bitmap = CBitmap::Create(width, height);
    if (!bitmap || name == nullptr) {
        return m_placeholder.get();
    }
    if (pixels != nullptr) {
        const size_t bytes = std::min(length, bitmap->PixelCount() * sizeof(uint32_t));
        std::memcpy(bitmap->Pixels(), pixels, bytes);
    }
    NAME_ENTRY* found = nullptr;
    HASH_FIND(hh, m_names, name, IMAGE_NAME_SIZE, found);
    if (found == nullptr) {
        found = new (std::nothrow) NAME_ENTRY{};
        if (found == nullptr) {
            return m_placeholder.get();
        }
        std::memcpy(found->Name, name, IMAGE_NAME_SIZE);
        gHashAddFailed = false;
        HASH_ADD(hh, m_names, Name, IMAGE_NAME_SIZE, found);
        if (gHashAddFailed) {
            delete found;
            return m_placeholder.get();
        }
    }
    if (found->Bitmap) {
        m_replaced.push_back(std::move(found->Bitmap));
    }
    found->Bitmap = std::move(bitmap);
    return found->Bitmap.get();
}
