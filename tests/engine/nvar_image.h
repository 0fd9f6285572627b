// Builds defaults images in the NVAR format for tests.
#pragma once

#include <string>
#include <vector>

#include "engine/defaults/nvar_store.h"

// Builds an image: records from offset 0, then free space, then the GUID table at the end.
class CNvarImage {
public:
    struct RECORD_OPTIONS {
        bool AsciiName = false;
        bool InlineGuid = true;
        bool DataOnly = false;
        bool Checksum = false;
        UINT8 GuidIndex = 0;
    };

    // Returns the record's offset.
    size_t Add(const std::u16string& name, const EFI_GUID& guid, const std::vector<UINT8>& data, RECORD_OPTIONS o)
    {
        std::vector<UINT8> r = {'N', 'V', 'A', 'R', 0, 0, 0xFF, 0xFF, 0xFF, 0};
        UINT8 flags = NVAR_FLAG_VALID;
        if (o.DataOnly) {
            flags |= NVAR_FLAG_DATA_ONLY;
        } else {
            if (o.InlineGuid) {
                flags |= NVAR_FLAG_GUID_INLINE;
                const UINT8* g = reinterpret_cast<const UINT8*>(&guid);
                r.insert(r.end(), g, g + sizeof(EFI_GUID));
            } else {
                r.push_back(o.GuidIndex);
            }
            if (o.AsciiName) {
                flags |= NVAR_FLAG_ASCII_NAME;
            }
            for (CHAR16 c : name) {
                r.push_back(UINT8(c));
                if (!o.AsciiName) {
                    r.push_back(UINT8(c >> 8));
                }
            }
            r.push_back(0);
            if (!o.AsciiName) {
                r.push_back(0);
            }
        }
        r.insert(r.end(), data.begin(), data.end());
        if (o.Checksum) {
            flags |= NVAR_FLAG_EXTENDED;
            r.push_back(NVAR_EXTENDED_CHECKSUM);
            r.push_back(0); // checksum byte, fixed below
            r.push_back(4);
            r.push_back(0);
        }
        r[4] = UINT8(r.size());
        r[5] = UINT8(r.size() >> 8);
        r[9] = flags;
        if (o.Checksum) {
            UINT8 sum = UINT8(r[4] + r[5] + r[9]);
            for (size_t i = 10; i < r.size(); ++i) {
                sum = UINT8(sum + r[i]);
            }
            r[r.size() - 3] = UINT8(0x100 - sum);
        }
        const size_t at = mRecords.size();
        mRecords.insert(mRecords.end(), r.begin(), r.end());
        return at;
    }

    void Chain(size_t from, size_t to)
    {
        const size_t next = to - from;
        mRecords[from + 6] = UINT8(next);
        mRecords[from + 7] = UINT8(next >> 8);
        mRecords[from + 8] = UINT8(next >> 16);
    }

    std::vector<UINT8>& Records() { return mRecords; }

    // Records, 32 bytes of erased space, and the GUID table (index 0 last).
    std::vector<UINT8> Image(const std::vector<EFI_GUID>& table = {}) const
    {
        std::vector<UINT8> image = mRecords;
        image.insert(image.end(), 32, 0xFF);
        for (size_t k = table.size(); k-- > 0;) {
            const UINT8* g = reinterpret_cast<const UINT8*>(&table[k]);
            image.insert(image.end(), g, g + sizeof(EFI_GUID));
        }
        return image;
    }

private:
    std::vector<UINT8> mRecords;
};
