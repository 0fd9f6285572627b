// Adds to the engine tests' HII what the forms engine needs: package lists kept whole with the
// driver handle that published them (list, export, handle lookup), and config routing that
// finds the driver by the PATH of a request and calls its config access, as the real routing
// does.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "engine/config/config_string.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/hii.h"

// Replaces function pointers in the installed HII database and config routing protocols with
// static functions that work on one instance's records. A list published through the database goes
// to the saved original first; then its bytes, driver and place in the order are recorded here and
// the registered listeners are called. Listing, export and driver lookup are answered from these
// records, and routing searches them for the driver to call. The object has to exist before the
// first driver publishes, since earlier lists are not in its records. The static functions reach
// it through one static pointer, so one instance can serve at a time.
class CFormsHii {
public:
    CFormsHii()
    {
        // The replaced functions read gCurrent on entry, so it is set before any of them is
        // installed.
        gCurrent = this;
        void* database = nullptr;
        void* routing = nullptr;
        EXPECT_EQ(gBS->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, &database), EFI_SUCCESS);
        EXPECT_EQ(gBS->LocateProtocol(&EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, nullptr, &routing), EFI_SUCCESS);
        mDatabase = static_cast<EFI_HII_DATABASE_PROTOCOL*>(database);
        mRouting = static_cast<EFI_HII_CONFIG_ROUTING_PROTOCOL*>(routing);
        // Both originals are saved before their slots are overwritten; saved afterwards,
        // NewPackageList would call itself without end.
        mOriginalNew = mDatabase->NewPackageList;
        mOriginalRemove = mDatabase->RemovePackageList;
        mDatabase->NewPackageList = NewPackageList;
        mDatabase->RemovePackageList = RemovePackageList;
        mDatabase->ListPackageLists = ListPackageLists;
        mDatabase->ExportPackageLists = ExportPackageLists;
        mDatabase->GetPackageListHandle = GetPackageListHandle;
        mDatabase->RegisterPackageNotify = RegisterPackageNotify;
        mDatabase->UnregisterPackageNotify = UnregisterPackageNotify;
        mRouting->ExtractConfig = ExtractConfig;
        mRouting->RouteConfig = RouteConfig;
    }
    ~CFormsHii() { gCurrent = nullptr; }

    // A package list published without a driver, as a damaged or foreign one might be.
    EFI_HII_HANDLE Publish(const std::vector<UINT8>& list)
    {
        EFI_HII_HANDLE handle = nullptr;
        // The call goes through the replaced pointer, so the list is recorded and announced like a
        // driver's own. The null driver makes GetPackageListHandle answer EFI_NOT_FOUND for it and
        // AccessFor pass it over.
        EXPECT_EQ(mDatabase->NewPackageList(
                      mDatabase, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), nullptr, &handle),
                  EFI_SUCCESS);
        return handle;
    }

    // Takes a package list out of the database, as its driver's RemovePackageList does.
    void Withdraw(EFI_HII_HANDLE handle)
    {
        // Both containers drop the handle before the listeners are told, so a listener that lists
        // the database no longer finds it. The database's original removal is not called here;
        // RemovePackageList calls it before it comes here.
        mLists.erase(handle);
        mOrder.erase(std::remove(mOrder.begin(), mOrder.end(), handle), mOrder.end());
        Notify(EFI_HII_DATABASE_NOTIFY_REMOVE_PACK, handle);
    }

    // Replaces a package list's packages, as UpdatePackageList does: its forms go, then come again.
    void Update(EFI_HII_HANDLE handle, const std::vector<UINT8>& list)
    {
        auto found = mLists.find(handle);
        // An unknown handle changes nothing and notifies nobody.
        if (found == mLists.end()) {
            return;
        }
        // While listeners hear of the removal the old bytes can still be exported; the new ones
        // are in place before the second notification. Handle, driver and position in the order
        // stay the same.
        Notify(EFI_HII_DATABASE_NOTIFY_REMOVE_PACK, handle);
        found->second.Bytes = list;
        Notify(EFI_HII_DATABASE_NOTIFY_ADD_PACK, handle);
    }

    std::vector<std::u16string> Routed;

private:
    void Notify(EFI_HII_DATABASE_NOTIFY_TYPE type, EFI_HII_HANDLE handle)
    {
        // The loop walks the live map, so a listener must not unregister itself from inside its
        // call: erasing the current element would invalidate the iterator.
        for (const auto& [key, notify] : mNotifies) {
            if (notify.second == type) {
                (void)notify.first(EFI_HII_PACKAGE_FORMS, nullptr, nullptr, handle, type);
            }
        }
    }

    // Bytes is a copy of the whole list, header included, and stays valid when the publisher's
    // buffer is gone. Driver is null for a list that came through Publish.
    struct LIST {
        std::vector<UINT8> Bytes;
        EFI_HANDLE Driver;
    };

    static EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL* self,
                                            const EFI_HII_PACKAGE_LIST_HEADER* list, EFI_HANDLE driver,
                                            EFI_HII_HANDLE* handle)
    {
        const EFI_STATUS status = gCurrent->mOriginalNew(self, list, driver, handle);
        if (!EFI_ERROR(status)) {
            const UINT8* bytes = reinterpret_cast<const UINT8*>(list);
            // PackageLength counts the list header too, so this range covers everything from the
            // first byte of the list's GUID to its end.
            gCurrent->mLists[*handle] = LIST{std::vector<UINT8>(bytes, bytes + list->PackageLength), driver};
            gCurrent->mOrder.push_back(*handle);
            for (const auto& [key, notify] : gCurrent->mNotifies) {
                // A new list sends the NEW_PACK event alone, and only after it is recorded, so
                // that a listener can already export it. Update sends REMOVE_PACK and ADD_PACK
                // instead.
                if (notify.second == EFI_HII_DATABASE_NOTIFY_NEW_PACK) {
                    (void)notify.first(EFI_HII_PACKAGE_FORMS, nullptr, nullptr, *handle, notify.second);
                }
            }
        }
        return status;
    }
    // A driver's own removal takes the list out of both, and tells the listeners.
    static EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL* self, EFI_HII_HANDLE handle)
    {
        const EFI_STATUS status = gCurrent->mOriginalRemove(self, handle);
        if (!EFI_ERROR(status)) {
            gCurrent->Withdraw(handle);
        }
        return status;
    }
    // The package type and GUID a listener asks for are ignored. Handles count up from 1, so none
    // of them is null.
    static EFI_STATUS EFIAPI RegisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL*, UINT8, const EFI_GUID*,
                                                   EFI_HII_DATABASE_NOTIFY notify, EFI_HII_DATABASE_NOTIFY_TYPE type,
                                                   EFI_HANDLE* handle)
    {
        *handle = reinterpret_cast<EFI_HANDLE>(++gCurrent->mNextNotify);
        gCurrent->mNotifies[*handle] = {notify, type};
        return EFI_SUCCESS;
    }
    static EFI_STATUS EFIAPI UnregisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL*, EFI_HANDLE handle)
    {
        return gCurrent->mNotifies.erase(handle) == 1 ? EFI_SUCCESS : EFI_NOT_FOUND;
    }
    static EFI_STATUS EFIAPI ListPackageLists(const EFI_HII_DATABASE_PROTOCOL*, UINT8, const EFI_GUID*, UINTN* size,
                                              EFI_HII_HANDLE* handles)
    {
        // The usual two calls: with three lists and 8-byte handles, a size of 0 comes back as 24
        // with EFI_BUFFER_TOO_SMALL and the handle array untouched; the second call fills it.
        const UINTN needed = gCurrent->mOrder.size() * sizeof(EFI_HII_HANDLE);
        if (*size < needed) {
            *size = needed;
            return EFI_BUFFER_TOO_SMALL;
        }
        *size = needed;
        // Handles come out in the order of publishing, which mLists could not give, as it sorts by
        // handle value.
        for (size_t i = 0; i < gCurrent->mOrder.size(); ++i) {
            handles[i] = gCurrent->mOrder[i];
        }
        return EFI_SUCCESS;
    }
    static EFI_STATUS EFIAPI ExportPackageLists(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE handle, UINTN* size,
                                                EFI_HII_PACKAGE_LIST_HEADER* buffer)
    {
        auto found = gCurrent->mLists.find(handle);
        if (found == gCurrent->mLists.end()) {
            return EFI_NOT_FOUND;
        }
        if (*size < found->second.Bytes.size()) {
            *size = found->second.Bytes.size();
            return EFI_BUFFER_TOO_SMALL;
        }
        *size = found->second.Bytes.size();
        std::copy(found->second.Bytes.begin(), found->second.Bytes.end(), reinterpret_cast<UINT8*>(buffer));
        return EFI_SUCCESS;
    }
    static EFI_STATUS EFIAPI GetPackageListHandle(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE handle,
                                                  EFI_HANDLE* driver)
    {
        auto found = gCurrent->mLists.find(handle);
        // A list without a driver is answered like an unknown one, so callers have one failure to
        // handle.
        if (found == gCurrent->mLists.end() || found->second.Driver == nullptr) {
            return EFI_NOT_FOUND;
        }
        *driver = found->second.Driver;
        return EFI_SUCCESS;
    }

    // The driver whose device path, in hex, the request's PATH names.
    static EFI_HII_CONFIG_ACCESS_PROTOCOL* AccessFor(std::u16string_view text)
    {
        for (const auto& [handle, list] : gCurrent->mLists) {
            void* path = nullptr;
            void* access = nullptr;
            if (list.Driver == nullptr ||
                EFI_ERROR(gBS->HandleProtocol(list.Driver, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path)) ||
                EFI_ERROR(gBS->HandleProtocol(list.Driver, &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, &access))) {
                continue;
            }
            const auto* node = static_cast<const UINT8*>(path);
            // Bytes 2 and 3 of a device path node hold its length, low byte first: 0x14 0x00 gives
            // 20, and the 4-byte end node makes 24. A driver's path therefore has to be a single
            // node.
            const size_t length = size_t(node[2] | (node[3] << 8)) + 4; // one node and the end
            const std::u16string header = BuildConfigHeader(EFI_GUID{}, nullptr, std::span<const UINT8>(node, length));
            // The header is built with a zero GUID and no name, and the part from "&PATH=" on is
            // what gets compared, so a request for any of a driver's stores finds that driver.
            const std::u16string pathField = header.substr(header.find(u"&PATH="));
            if (text.find(pathField) != std::u16string_view::npos) {
                return static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL*>(access);
            }
        }
        return nullptr;
    }
    static EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL*, const CHAR16* request,
                                           CHAR16** progress, CHAR16** results)
    {
        EFI_HII_CONFIG_ACCESS_PROTOCOL* access = AccessFor(request);
        return access == nullptr ? EFI_NOT_FOUND : access->ExtractConfig(access, request, progress, results);
    }
    static EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL*, const CHAR16* configuration,
                                         CHAR16** progress)
    {
        // The text is recorded before a driver is looked for, so Routed also holds a configuration
        // that no driver took.
        gCurrent->Routed.emplace_back(configuration);
        EFI_HII_CONFIG_ACCESS_PROTOCOL* access = AccessFor(configuration);
        return access == nullptr ? EFI_NOT_FOUND : access->RouteConfig(access, configuration, progress);
    }

    static inline CFormsHii* gCurrent = nullptr;
    EFI_HII_DATABASE_PROTOCOL* mDatabase = nullptr;
    EFI_HII_CONFIG_ROUTING_PROTOCOL* mRouting = nullptr;
    decltype(EFI_HII_DATABASE_PROTOCOL::NewPackageList) mOriginalNew = nullptr;
    decltype(EFI_HII_DATABASE_PROTOCOL::RemovePackageList) mOriginalRemove = nullptr;
    std::map<EFI_HII_HANDLE, LIST> mLists;
    // Holds the same handles as mLists, in publishing order; whatever adds to or erases from one
    // has to do so in the other.
    std::vector<EFI_HII_HANDLE> mOrder;
    std::map<EFI_HANDLE, std::pair<EFI_HII_DATABASE_NOTIFY, EFI_HII_DATABASE_NOTIFY_TYPE>> mNotifies;
    UINTN mNextNotify = 0;

public:
    size_t NotifyCount() const { return mNotifies.size(); }
};
