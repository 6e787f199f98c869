// The servers' shared start-up in process: the switch scan over a table of command lines, a
// class object that cannot be registered ending the run with a non-zero code and a report line
// instead of a wait for ever, and a registration that needs an imported type library nobody
// registered failing with a plain message.
#include "Folian/server/server_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;
void keep(const char* line) { g_lines.push_back(line); }

TEST(ServerStart, SwitchesAfterDashOrSlashWithoutCase) {
  const struct {
    const char* line;
    ServerSwitch expected;
  } kCases[] = {
      {"", ServerSwitch::Run},
      {nullptr, ServerSwitch::Run},
      {"-Embedding", ServerSwitch::Run},
      {"-Frobnicate", ServerSwitch::Run},
      {"/RegServer", ServerSwitch::RegServer},
      {"-regserver", ServerSwitch::RegServer},
      {"/UNREGSERVER", ServerSwitch::UnregServer},
      {"-Embedding /unregserver", ServerSwitch::UnregServer},
      {"x-y /RegServer", ServerSwitch::RegServer},
      {"/RegServer now", ServerSwitch::Run},  // the whole rest of the line is compared
      {"RegServer", ServerSwitch::Run},
  };
  for (const auto& c : kCases) EXPECT_EQ(server_scan_switches(c.line), c.expected) << (c.line ? c.line : "(null)");
}

TEST(ServerStart, AClassObjectThatCannotBeRegisteredEndsTheRun) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const CLSID clsid = {0x6a1f3c2e, 0x51b7, 0x4d0a, {0x9e, 0x21, 0x3b, 0x7c, 0x44, 0x90, 0x12, 0xaf}};
  const ServerClassEntry classes[] = {{&clsid, nullptr, 101}};  // no class object to register
  ServerDescription server;
  server.classes = classes;
  server.class_count = 1;
  server.report = keep;
  g_lines.clear();
  EXPECT_NE(server_run(server), 0);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_NE(g_lines[0].find("Class object {6A1F3C2E-51B7-4D0A-9E21-3B7C449012AF} could not be registered"),
            std::string::npos)
      << g_lines[0];
  CoUninitialize();
}

TEST(ServerStart, RegistrationWithoutTheImportedLibrarySaysSo) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const GUID missing = {0x0b4d9e11, 0x2c3a, 0x4f5e, {0x8a, 0x6b, 0x7c, 0x8d, 0x9e, 0xaf, 0xb0, 0xc1}};
  ServerDescription server;
  server.imported_libid = &missing;
  server.imported_name = "FolianDefinitionLib";
  server.report = keep;
  g_lines.clear();
  EXPECT_EQ(server_register(server), TYPE_E_LIBNOTREGISTERED);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].rfind("FolianDefinitionLib {0B4D9E11-2C3A-4F5E-8A6B-7C8D9EAFB0C1} is not registered", 0), 0u)
      << g_lines[0];
  CoUninitialize();
}

}  // namespace
