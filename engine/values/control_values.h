// Control values: a control's data width by its kind, date and time questions by where they
// are kept (their variable, the real-time clock or the wake-up timer), finding a control by
// question id, and whether a password question keeps its value encoded.
#pragma once

#include "engine/forms/form_tables.h"
#include "uefi.h"

// The width of a control's value in bytes by its control type; 0 for kinds without a value.
UINT16 GetControlDataWidth(const CONTROL_RECORD& control);

// The date or time of a question. For one kept in a variable, only the date's or the time's
// own fields are set; the rest of *time stays as the caller had it.
[[nodiscard]] EFI_STATUS GetDateTimeValue(const CFormTables& tables, const CONTROL_RECORD& control, EFI_TIME* time);
// Stores a date or time. A variable never receives a month or day outside 1-12 and 1-31 or
// an hour, minute or second out of range: the stored field, or else the first valid one,
// takes its place.
[[nodiscard]] EFI_STATUS SetDateTimeValue(const CFormTables& tables, const CONTROL_RECORD& control,
                                          const EFI_TIME* time);

// A question's value, size bytes: from the working cache at its place, or for a question
// without storage from the value the engine keeps for it in memory (zeros until one is set).
// With the standard-default flag: the question's standard default instead (a question without
// storage has its own recorded one, or none: EFI_NOT_FOUND).
[[nodiscard]] EFI_STATUS ReadQuestionBytes(const CFormTables& tables, const CONTROL_RECORD& control, UINTN size,
                                           void* bytes, bool standardDefault = false);
// A user's change of a question's value: into the working cache, or into memory for a question
// without storage, which never touches an engine variable.
[[nodiscard]] EFI_STATUS WriteQuestionBytes(CFormTables& tables, const CONTROL_RECORD& control, UINTN size,
                                            const void* bytes);

// The index within a page of the first control whose question opcode carries the id.
[[nodiscard]] EFI_STATUS GetControlIndexByQuestion(const CFormTables& tables, UINT16 page, EFI_QUESTION_ID question,
                                                   UINT32* index);

// Whether a password question's stored value is the encoded form: the engine's own password
// variables (5 and 6) are, other drivers' passwords are kept as typed.
bool IsPasswordEncoded(const CONTROL_RECORD& control);

// Tells the driver that published the package list that a question changed (CHANGED, the value
// as a 64-bit number), then applies the form changes that came meanwhile. The driver's action
// request is not applied here.
[[nodiscard]] EFI_STATUS NotifyQuestionChanged(EFI_HII_HANDLE hiiHandle, EFI_QUESTION_ID question, UINT64 value);

// Sends an ACTION's question-config string to config routing. Success without a call for an
// ACTION without one (or with an empty one); EFI_UNSUPPORTED without a control or opcode.
[[nodiscard]] EFI_STATUS RouteActionConfig(const CONTROL_RECORD* control);

// Reads a control's value again from where it is stored (NVRAM or the owning driver) into the
// working cache; an unchanged value of an interactive question is retrieved by its driver.
[[nodiscard]] EFI_STATUS RefreshControlValue(CFormTables& tables, const CONTROL_RECORD& control);

// The main loop's part of the refresh events: each question whose event group was signalled
// is read again and, when interactive, told to its driver as a change. The number of
// questions refreshed; the caller redraws the page when it shows one of them.
size_t RunPendingRefreshEvents();

// Room behind a copied question for extra options: at most this many bytes each.
constexpr UINTN COPIED_OPTION_MAX_SIZE = 28;
// Copies a control's condition opcodes and its question opcode into a buffer the tables own,
// with room behind the question for extra options and the ENDs that close the copied scopes,
// and points the control at the copy. The copied question opcode, or NULL (the control is
// unchanged) when the control has no opcode or its condition does not precede it.
UINT8* CopyControlOpcodes(CFormTables& tables, CONTROL_RECORD& control, UINT32 extra);
