// The deliveries to an outside word processor or spreadsheet through OLE Automation: open the
// exported file in the word processor, convert an RTF file into a Word document with it, or
// paste the clipboard's text into the first sheet of a workbook. Plain IDispatch calls by
// member id (no type library), through the small invoke wrapper declared here.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <vector>

int32_t exp_word_installed();                                         // 1 when "word.document" resolves
void exp_word_open(const char* path, int32_t name_id);                // opens and shows the file
void exp_word_save_doc(const char* source, const char* destination);  // RTF -> Word document
void exp_excel_paste(int32_t name_id);                                // pastes the clipboard into sheet 1

// A failed automation call: the member id and the server's answer.
struct AutomationFailure {
  DISPID member;
  HRESULT result;
};

// IDispatch::Invoke of one member: `args` in their natural order (the wrapper hands them on
// last first, as Invoke wants), a property put through the named argument DISPID_PROPERTYPUT.
// The result (VT_EMPTY when none) belongs to the caller. Throws AutomationFailure when the
// call fails.
enum class DispKind { get, put, call };
VARIANT disp_invoke(IDispatch* object, DISPID member, DispKind kind, const std::vector<VARIANT>& args = {});
// The object a get or call answered (its reference passed to the caller); throws
// AutomationFailure when the answer is no object.
IDispatch* disp_object(IDispatch* object, DISPID member, DispKind kind, const std::vector<VARIANT>& args = {});

// Variants for the argument lists: "missing" (an optional argument left out), booleans,
// integers, a text (a BSTR the caller frees with VariantClear), and a by-reference variant
// pointing at another one.
VARIANT var_missing();
VARIANT var_bool(bool value);
VARIANT var_i4(int32_t value);
VARIANT var_i2(int16_t value);
VARIANT var_text(const char* text);
VARIANT var_ref(VARIANT* target);
