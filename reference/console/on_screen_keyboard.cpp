#include "reference/console/on_screen_keyboard.h"

#include <array>
#include <string_view>

#include "efi_globals.h"
#include "reference/console/key_code_protocol.h"
#include "vendor/on_screen_keyboard.h"

namespace {

constexpr UINT32 KEY_SIDE = 30;
constexpr UINT32 KEY_GAP = 2;
constexpr UINT32 MARGIN = 4;
constexpr UINT32 GLYPH_SCALE = 3;
constexpr UINT32 BACKGROUND = 0xFF303438;
constexpr UINT32 KEY_FACE = 0xFFDADDE0;
constexpr UINT32 KEY_PRESSED = 0xFFF08040;
constexpr UINT32 LABEL = 0xFF101214;

constexpr CHAR16 BACKSPACE = 0x08;
constexpr CHAR16 ENTER = 0x0D;

// Rows of keys; '\b' is backspace and '\r' enter.
constexpr std::array<std::string_view, 4> FULL_ROWS = {"1234567890", "qwertyuiop", "asdfghjkl-", "zxcvbnm \b\r"};
constexpr std::array<std::string_view, 4> NUMERIC_ROWS = {"789\b", "456\r", "123-", "0"};

// A 3 x 5 glyph: five rows of three bits, the top row in the highest bits.
constexpr UINT16 Glyph(UINT16 r0, UINT16 r1, UINT16 r2, UINT16 r3, UINT16 r4)
{
    return static_cast<UINT16>(r0 << 12 | r1 << 9 | r2 << 6 | r3 << 3 | r4);
}

constexpr std::array<UINT16, 10> DIGITS = {
    Glyph(7, 5, 5, 5, 7), Glyph(2, 6, 2, 2, 7), Glyph(7, 1, 7, 4, 7), Glyph(7, 1, 7, 1, 7), Glyph(5, 5, 7, 1, 1),
    Glyph(7, 4, 7, 1, 7), Glyph(7, 4, 7, 5, 7), Glyph(7, 1, 1, 1, 1), Glyph(7, 5, 7, 5, 7), Glyph(7, 5, 7, 1, 7)};
constexpr std::array<UINT16, 26> LETTERS = {
    Glyph(2, 5, 7, 5, 5), Glyph(6, 5, 6, 5, 6), Glyph(3, 4, 4, 4, 3), Glyph(6, 5, 5, 5, 6), Glyph(7, 4, 6, 4, 7),
    Glyph(7, 4, 6, 4, 4), Glyph(3, 4, 5, 5, 3), Glyph(5, 5, 7, 5, 5), Glyph(7, 2, 2, 2, 7), Glyph(1, 1, 1, 5, 2),
    Glyph(5, 5, 6, 5, 5), Glyph(4, 4, 4, 4, 7), Glyph(5, 7, 7, 5, 5), Glyph(6, 5, 5, 5, 5), Glyph(2, 5, 5, 5, 2),
    Glyph(6, 5, 6, 4, 4), Glyph(2, 5, 5, 6, 3), Glyph(6, 5, 6, 5, 5), Glyph(3, 4, 2, 1, 6), Glyph(7, 2, 2, 2, 2),
    Glyph(5, 5, 5, 5, 7), Glyph(5, 5, 5, 5, 2), Glyph(5, 5, 7, 7, 5), Glyph(5, 5, 2, 5, 5), Glyph(5, 5, 2, 2, 2),
    Glyph(7, 1, 2, 4, 7)};

UINT16 GlyphOf(char key)
{
    if (key >= '0' && key <= '9') {
        return DIGITS[static_cast<size_t>(key - '0')];
    }
    if (key >= 'a' && key <= 'z') {
        return LETTERS[static_cast<size_t>(key - 'a')];
    }
    switch (key) {
    case '-':
        return Glyph(0, 0, 7, 0, 0);
    case '\b':
        return Glyph(1, 2, 4, 2, 1);
    case '\r':
        return Glyph(1, 1, 5, 7, 4);
    case ' ':
        return Glyph(0, 0, 0, 5, 7);
    default:
        return 0;
    }
}

struct KEYBOARD {
    ON_SCREEN_KEYBOARD_PROTOCOL Protocol;
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Output;
    VENDOR_POINTER_PROTOCOL* Pointer;
    EFI_HANDLE Handle;
    INT32 X;
    INT32 Y;
    bool Numeric;
    bool Started;
    // The key under a held primary button, or -1.
    INT32 HeldRow;
    INT32 HeldColumn;
};

KEYBOARD gKeyboard;

bool IsOurs(const ON_SCREEN_KEYBOARD_PROTOCOL* self)
{
    return self == &gKeyboard.Protocol;
}

const std::array<std::string_view, 4>& Rows()
{
    return gKeyboard.Numeric ? NUMERIC_ROWS : FULL_ROWS;
}

UINT32 Columns()
{
    size_t columns = 0;
    for (std::string_view row : Rows()) {
        columns = row.size() > columns ? row.size() : columns;
    }
    return static_cast<UINT32>(columns);
}

UINT32 Width()
{
    return 2 * MARGIN + Columns() * (KEY_SIDE + KEY_GAP) - KEY_GAP;
}

UINT32 Height()
{
    return 2 * MARGIN + static_cast<UINT32>(Rows().size()) * (KEY_SIDE + KEY_GAP) - KEY_GAP;
}

void DrawKey(UINT32* pixels, UINT32 stride, UINT32 left, UINT32 top, char key, bool pressed)
{
    for (UINT32 y = 0; y < KEY_SIDE; ++y) {
        for (UINT32 x = 0; x < KEY_SIDE; ++x) {
            pixels[(top + y) * stride + left + x] = pressed ? KEY_PRESSED : KEY_FACE;
        }
    }
    const UINT16 glyph = GlyphOf(key);
    const UINT32 glyphLeft = left + (KEY_SIDE - 3 * GLYPH_SCALE) / 2;
    const UINT32 glyphTop = top + (KEY_SIDE - 5 * GLYPH_SCALE) / 2;
    for (UINT32 row = 0; row < 5; ++row) {
        for (UINT32 column = 0; column < 3; ++column) {
            if ((glyph >> ((4 - row) * 3 + (2 - column)) & 1) == 0) {
                continue;
            }
            for (UINT32 dy = 0; dy < GLYPH_SCALE; ++dy) {
                for (UINT32 dx = 0; dx < GLYPH_SCALE; ++dx) {
                    pixels[(glyphTop + row * GLYPH_SCALE + dy) * stride + glyphLeft + column * GLYPH_SCALE + dx] =
                        LABEL;
                }
            }
        }
    }
}

UINT32 KeyLeft(size_t column)
{
    return MARGIN + static_cast<UINT32>(column) * (KEY_SIDE + KEY_GAP);
}

void DrawAll(UINT32* pixels)
{
    const UINT32 width = Width();
    for (UINT32 i = 0; i < width * Height(); ++i) {
        pixels[i] = BACKGROUND;
    }
    const auto& rows = Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const bool held =
                gKeyboard.HeldRow == static_cast<INT32>(r) && gKeyboard.HeldColumn == static_cast<INT32>(c);
            DrawKey(pixels, width, KeyLeft(c), KeyLeft(r), rows[r][c], held);
        }
    }
}

// Sends the whole keyboard, or with a key only that key, to the graphics output.
void Present(INT32 row, INT32 column)
{
    EFI_GRAPHICS_OUTPUT_PROTOCOL* out = gKeyboard.Output;
    if (out == nullptr || gKeyboard.Protocol.Visible == 0) {
        return;
    }
    if (row < 0) {
        const UINTN count = static_cast<UINTN>(Width()) * Height();
        UINT32* pixels = nullptr;
        if (EFI_ERROR(
                gBS->AllocatePool(EfiBootServicesData, count * sizeof(UINT32), reinterpret_cast<void**>(&pixels)))) {
            return;
        }
        DrawAll(pixels);
        (void)out->Blt(out, reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(pixels), EfiBltBufferToVideo, 0, 0,
                       static_cast<UINTN>(gKeyboard.X), static_cast<UINTN>(gKeyboard.Y), Width(), Height(), 0);
        gBS->FreePool(pixels);
        return;
    }
    std::array<UINT32, KEY_SIDE * KEY_SIDE> key{};
    const auto r = static_cast<size_t>(row);
    const auto c = static_cast<size_t>(column);
    DrawKey(key.data(), KEY_SIDE, 0, 0, Rows()[r][c], gKeyboard.HeldRow == row && gKeyboard.HeldColumn == column);
    (void)out->Blt(out, reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(key.data()), EfiBltBufferToVideo, 0, 0,
                   static_cast<UINTN>(gKeyboard.X + static_cast<INT32>(KeyLeft(c))),
                   static_cast<UINTN>(gKeyboard.Y + static_cast<INT32>(KeyLeft(r))), KEY_SIDE, KEY_SIDE, 0);
}

bool KeyAt(INT32 x, INT32 y, INT32& row, INT32& column)
{
    const INT32 left = x - gKeyboard.X - static_cast<INT32>(MARGIN);
    const INT32 top = y - gKeyboard.Y - static_cast<INT32>(MARGIN);
    if (left < 0 || top < 0) {
        return false;
    }
    const auto pitch = static_cast<INT32>(KEY_SIDE + KEY_GAP);
    row = top / pitch;
    column = left / pitch;
    if (top % pitch >= static_cast<INT32>(KEY_SIDE) || left % pitch >= static_cast<INT32>(KEY_SIDE) ||
        row >= static_cast<INT32>(Rows().size()) ||
        column >= static_cast<INT32>(Rows()[static_cast<size_t>(row)].size())) {
        return false;
    }
    return true;
}

void Type(char key)
{
    EFI_KEY_DATA data{};
    data.Key.UnicodeChar = key == '\b' ? BACKSPACE : key == '\r' ? ENTER : static_cast<CHAR16>(key);
    (void)QueueTypedKey(data);
}

void Release()
{
    if (gKeyboard.HeldRow < 0) {
        return;
    }
    const INT32 row = gKeyboard.HeldRow;
    const INT32 column = gKeyboard.HeldColumn;
    gKeyboard.HeldRow = -1;
    gKeyboard.HeldColumn = -1;
    Present(row, column);
}

// A press of the primary button types the key under it once; the key shows pressed until release.
void ReadPointer()
{
    VENDOR_POINTER_PROTOCOL* pointer = gKeyboard.Pointer;
    INT32 x = 0;
    INT32 y = 0;
    INT32 wheel = 0;
    UINT32 code = POINTER_CODE_NONE;
    if (pointer == nullptr || EFI_ERROR(pointer->GetPosition(pointer, &x, &y, &wheel)) ||
        EFI_ERROR(pointer->GetStateCode(pointer, &code)) || code != POINTER_CODE_PRIMARY_HELD) {
        Release();
        return;
    }
    if (gKeyboard.HeldRow >= 0) {
        return;
    }
    INT32 row = 0;
    INT32 column = 0;
    if (!KeyAt(x, y, row, column)) {
        return;
    }
    gKeyboard.HeldRow = row;
    gKeyboard.HeldColumn = column;
    Type(Rows()[static_cast<size_t>(row)][static_cast<size_t>(column)]);
    Present(row, column);
}

EFI_STATUS EFIAPI Start(ON_SCREEN_KEYBOARD_PROTOCOL* self)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    gKeyboard.Started = true;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stop(ON_SCREEN_KEYBOARD_PROTOCOL* self)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    gKeyboard.Started = false;
    gKeyboard.Protocol.Visible = 0;
    gKeyboard.Pointer = nullptr;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Show(ON_SCREEN_KEYBOARD_PROTOCOL* self)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    if (!gKeyboard.Started) {
        return EFI_NOT_STARTED;
    }
    gKeyboard.Protocol.Visible = 1;
    Present(-1, -1);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Hide(ON_SCREEN_KEYBOARD_PROTOCOL* self)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    gKeyboard.HeldRow = -1;
    gKeyboard.HeldColumn = -1;
    gKeyboard.Protocol.Visible = 0;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Unsupported(ON_SCREEN_KEYBOARD_PROTOCOL*)
{
    return EFI_UNSUPPORTED;
}

// A new key set redraws the keyboard in its new size; a release keeps the last one.
EFI_STATUS EFIAPI SetMode(ON_SCREEN_KEYBOARD_PROTOCOL* self, UINT32 mode)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    if (mode == ON_SCREEN_KEYBOARD_RELEASED) {
        return EFI_SUCCESS;
    }
    if (mode != ON_SCREEN_KEYBOARD_NUMERIC && mode != ON_SCREEN_KEYBOARD_FULL) {
        return EFI_INVALID_PARAMETER;
    }
    gKeyboard.Numeric = mode == ON_SCREEN_KEYBOARD_NUMERIC;
    gKeyboard.HeldRow = -1;
    gKeyboard.HeldColumn = -1;
    Present(-1, -1);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetSize(ON_SCREEN_KEYBOARD_PROTOCOL* self, UINT32* width, UINT32* height)
{
    if (!IsOurs(self) || width == nullptr || height == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *width = Width();
    *height = Height();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetPosition(ON_SCREEN_KEYBOARD_PROTOCOL* self, UINT32, INT32 y, INT32 x)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    gKeyboard.X = x;
    gKeyboard.Y = y;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetPosition(ON_SCREEN_KEYBOARD_PROTOCOL* self, UINT32, INT32* y, INT32* x)
{
    if (!IsOurs(self) || x == nullptr || y == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *x = gKeyboard.X;
    *y = gKeyboard.Y;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetPointer(ON_SCREEN_KEYBOARD_PROTOCOL* self, VENDOR_POINTER_PROTOCOL* pointer)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    gKeyboard.Pointer = pointer;
    ReadPointer();
    return EFI_SUCCESS;
}

// The keyboard starts centred near the bottom of the screen of the output it is given.
EFI_STATUS EFIAPI SetGraphicsOutput(ON_SCREEN_KEYBOARD_PROTOCOL* self, EFI_GRAPHICS_OUTPUT_PROTOCOL* output, BOOLEAN)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    gKeyboard.Output = output;
    if (output != nullptr && output->Mode != nullptr && output->Mode->Info != nullptr) {
        const auto screenWidth = static_cast<INT32>(output->Mode->Info->HorizontalResolution);
        const auto screenHeight = static_cast<INT32>(output->Mode->Info->VerticalResolution);
        gKeyboard.X = (screenWidth - static_cast<INT32>(Width())) / 2;
        gKeyboard.Y = screenHeight - static_cast<INT32>(Height()) - 40;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Draw(ON_SCREEN_KEYBOARD_PROTOCOL* self, UINT32* pixels)
{
    if (!IsOurs(self) || pixels == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    DrawAll(pixels);
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS InstallOnScreenKeyboard()
{
    if (gKeyboard.Handle != nullptr) {
        return EFI_SUCCESS;
    }
    gKeyboard = {};
    gKeyboard.HeldRow = -1;
    gKeyboard.HeldColumn = -1;
    gKeyboard.X = 200;
    gKeyboard.Y = 500;
    ON_SCREEN_KEYBOARD_PROTOCOL& p = gKeyboard.Protocol;
    p.Start = Start;
    p.Reserved1 = Unsupported;
    p.Reserved2 = Unsupported;
    p.Show = Show;
    p.Hide = Hide;
    p.Reserved5 = Unsupported;
    p.Reserved6 = Unsupported;
    p.SetMode = SetMode;
    p.GetSize = GetSize;
    p.SetPosition = SetPosition;
    p.GetPosition = GetPosition;
    p.SetPointer = SetPointer;
    p.Stop = Stop;
    p.SetGraphicsOutput = SetGraphicsOutput;
    p.Reserved15 = Unsupported;
    p.Draw = Draw;
    EFI_HANDLE handle = nullptr;
    const EFI_STATUS status =
        gBS->InstallProtocolInterface(&handle, &ON_SCREEN_KEYBOARD_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &p);
    if (!EFI_ERROR(status)) {
        gKeyboard.Handle = handle;
    }
    return status;
}
