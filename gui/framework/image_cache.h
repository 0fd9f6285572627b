// The image cache: every picture of the front end is decoded once into a bitmap and kept until the
// driver unloads, found by a "file://" path, by a firmware-volume file GUID, or by an index in the
// board's image resource file. Raw pixel buffers that elements hand in are kept under a 16-byte name.
// Elements show cached bitmaps without owning them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gui/canvas/bitmap.h"

constexpr size_t IMAGE_PATH_MAX = 255;
constexpr size_t IMAGE_NAME_SIZE = 16;

// Where encoded images come from; the start-up installs the real sources (file layer, firmware
// volumes, image resource protocol). Each returns the encoded bytes, or an empty buffer.
struct IMAGE_SOURCES {
    std::unique_ptr<uint8_t[]> (*ReadFile)(const char* path, size_t* size) = nullptr;
    std::unique_ptr<uint8_t[]> (*ReadFvFile)(const uint8_t* fileGuid, size_t* size) = nullptr;
    std::unique_ptr<uint8_t[]> (*ReadResourceImage)(const uint8_t* fileGuid, uint16_t index, size_t* size) = nullptr;
};

class CImageCache {
public:
    ~CImageCache();
    void SetSources(const IMAGE_SOURCES& sources) { m_sources = sources; }
    // Decodes the placeholder that failed loads show.
    void LoadPlaceholder();

    const CBitmap* LoadImageByPath(const char* path);
    const CBitmap* LoadImageById(const uint8_t* fileGuid, uint16_t index);
    // Stores width x height pixels (at most that many from the buffer) under the name, replacing an
    // earlier bitmap of that name.
    const CBitmap* StoreRawPixels(const uint32_t* pixels, size_t length, int32_t width, int32_t height,
                                  const uint8_t* name);
    const CBitmap* Placeholder() const { return m_placeholder.get(); }

private:
    std::unique_ptr<CBitmap> Decode(std::unique_ptr<uint8_t[]> bytes, size_t size) const;

    struct PATH_ENTRY;
    struct INDEX_ENTRY;
    struct NAME_ENTRY;
    IMAGE_SOURCES m_sources;
    std::unique_ptr<CBitmap> m_placeholder;
    // Bitmaps replaced under a raw-pixel name stay alive: other elements may still show them.
    std::vector<std::unique_ptr<CBitmap>> m_replaced;
    PATH_ENTRY* m_paths = nullptr;
    INDEX_ENTRY* m_indexes = nullptr;
    NAME_ENTRY* m_names = nullptr;
};

CImageCache& GetImageCache();

// The resource images of the two 28-frame animations are asked for as frames of their set.
constexpr uint16_t ANIMATION_SET_A_FIRST = 2385;
constexpr uint16_t ANIMATION_SET_B_FIRST = 2415;
constexpr uint16_t ANIMATION_FRAME_COUNT = 28;
constexpr uint16_t ANIMATION_SET_SPAN = 30;
