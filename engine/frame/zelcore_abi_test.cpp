// zelcore.dll's binary interface as a 32-bit host sees it, checked from outside the compiler:
// exports are called through a hand-written thunk that pushes the arguments itself and
// measures how many bytes the callee took off the stack (cdecl: none; the Learn dialog
// procedure, stdcall: its four arguments), and the host's error callback is a hand-written
// cdecl routine that reads its arguments from the stack where the DLL must have put them.
// A mismatch here goes unnoticed in 64-bit builds, which have a single convention.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/zelcore.h"
#include "engine/banks/bank_slots.h"

#if !defined(__i386__)
#error "the 32-bit interface test is built for i686 only"
#endif
#if !defined(__SSE2_MATH__)
#error "the 32-bit build does its floating point in SSE2 (-msse2 -mfpmath=sse), never x87"
#endif

// Records the host shares with the DLL, at their 32-bit sizes.
static_assert(sizeof(void*) == 4 && sizeof(MemCell) == 4 && sizeof(UCOD) == 2, "32-bit scalars");
static_assert(sizeof(BankCell) == 8 && offsetof(BankCell, table) == 4, "allblock's bank cell");

extern "C" {
// Calls fn with n 32-bit arguments pushed right to left, as a cdecl caller would, and stores
// in *popped the bytes the callee removed from the stack. Returns fn's result (eax).
int32_t zt_call_counting_pops(const void* fn, const uint32_t* args, int32_t n, int32_t* popped);
// An error callback in the cdecl convention: copies its three stack arguments into
// zt_cb_args, counts the call, returns 0 and leaves the stack to its caller.
int32_t zt_recording_callback(int32_t module, int32_t severity, int32_t code);
uint32_t zt_cb_args[3];
int32_t zt_cb_calls;
}

asm(".text\n"
    ".globl _zt_call_counting_pops\n"
    "_zt_call_counting_pops:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 12(%ebp), %esi\n"
    "  movl 16(%ebp), %ecx\n"
    "  movl %esp, %edi\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%esi,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl %esp, %ebx\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %ebx, %ecx\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  movl %edi, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n"
    ".globl _zt_recording_callback\n"
    "_zt_recording_callback:\n"
    "  movl 4(%esp), %eax\n"
    "  movl %eax, _zt_cb_args\n"
    "  movl 8(%esp), %eax\n"
    "  movl %eax, _zt_cb_args+4\n"
    "  movl 12(%esp), %eax\n"
    "  movl %eax, _zt_cb_args+8\n"
    "  incl _zt_cb_calls\n"
    "  xorl %eax, %eax\n"
    "  ret\n");

namespace {

HMODULE zelcore() {
  static HMODULE m = LoadLibraryA("zelcore.dll");
  return m;
}

const void* by_ordinal(int ordinal) {
  return reinterpret_cast<const void*>(GetProcAddress(zelcore(), MAKEINTRESOURCEA(ordinal)));
}

uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

struct Call {
  int32_t result;
  int32_t popped;
};

Call call(const void* fn, const std::vector<uint32_t>& args) {
  Call c{0, -1};
  c.result = zt_call_counting_pops(fn, args.data(), static_cast<int32_t>(args.size()), &c.popped);
  return c;
}

uint32_t recording_callback() { return word(reinterpret_cast<const void*>(&zt_recording_callback)); }

class ZelcoreAbi : public ::testing::Test {
 protected:
  // Errors without a host callback would open a message box: hand the DLL ours first.
  static void SetUpTestSuite() {
    ASSERT_NE(zelcore(), nullptr);
    Call ok = call(by_ordinal(17), {0, word(""), 0, recording_callback(), 0});
    ASSERT_NE(ok.result, 0);
    ASSERT_EQ(call(by_ordinal(23), {static_cast<uint32_t>(ok.result)}).result, 0);
  }
};

TEST_F(ZelcoreAbi, ExportsLeaveTheStackToTheCallerExceptTheDialogProcedure) {
  UCOD text[16] = {};
  int16_t box[4] = {};
  struct Case {
    const char* name;
    int ordinal;
    std::vector<uint32_t> args;
    int32_t popped;
  };
  const Case cases[] = {
      {"set_param", 2, {0, 0}, 0},                       // variadic: cdecl is the only choice
      {"LearnDlgProc", 3, {0, WM_NULL, 0, 0}, 16},        // a dialog procedure is stdcall
      {"zel6_upset", 4, {0}, 0},
      {"zel7_read_coordinates", 20, {5, word(box)}, 0},
      {"zel7_read_nbr_alternatives", 21, {5}, 0},
      {"zel7_read_one", 22, {5, word(text)}, 0},
      {"zel7_upset", 23, {0}, 0},
      {"zel_rotate_zones", 32, {0, 1}, 0},
      {"get_zel_version", 63, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const void* fn = by_ordinal(c.ordinal);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(zelcore(), c.name)), fn) << "name and ordinal";
    EXPECT_EQ(call(fn, c.args).popped, c.popped);
  }
  EXPECT_EQ(call(by_ordinal(63), {}).result, kZelVersion);
  EXPECT_LT(call(by_ordinal(2), {0, 0}).result, 0) << "set_param refuses a null instance";
}

// zel7_init reports a data folder that is too long through the host's error callback; the
// same call, repeated, keeps the stack balanced on both sides of the callback.
TEST_F(ZelcoreAbi, ErrorCallbackIsCalledCdeclWithItsArgumentsInOrder) {
  const void* init = by_ordinal(17);
  ASSERT_NE(init, nullptr);
  const std::string folder = "C:\\" + std::string(300, 'x');
  zt_cb_calls = 0;
  for (int k = 0; k < 200; ++k) {
    Call c = call(init, {0, word(folder.c_str()), 0, recording_callback(), 0});
    ASSERT_EQ(c.result, 0) << "no instance for a folder that does not fit";
    ASSERT_EQ(c.popped, 0);
  }
  EXPECT_EQ(zt_cb_calls, 200);
  EXPECT_EQ(zt_cb_args[0], 0x1500u);  // module
  EXPECT_EQ(zt_cb_args[1], 0x80u);    // severity
  EXPECT_EQ(zt_cb_args[2], 82u);      // code

  // And a sound init through the thunk gives an instance that ends cleanly.
  Call ok = call(init, {0, word(""), 0, recording_callback(), 0});
  ASSERT_NE(ok.result, 0);
  EXPECT_EQ(ok.popped, 0);
  EXPECT_EQ(call(by_ordinal(23), {static_cast<uint32_t>(ok.result)}).result, 0);
}

}  // namespace
