// The component's platform under Windows: the registry switches (HKCU, read once when an
// object is made), files through the Win32 file calls (a log is created only where no file
// stands), input-image copies by the shell's file operation, the local date and time, the
// ANSI code page for the listing, the parameter box (MessageBoxA, no owner), and the engine
// object and the formatter made with CoCreateInstance and reached through their interfaces.
#pragma once
#include <windows.h>

#include <string>

#include "Folian/FNC/fnc_ports.h"

struct ICallBack_ForFNE;
struct ITQPDFFormatterEvents;

namespace fnc {

std::wstring wide(const std::string& utf8);
std::string utf8(const wchar_t* text);

// The four switches under HKCU\Software\Tarvel-Quist\Pictavo\Folian\FNCflags.
Switches read_switches();

class Win32Platform : public Platform {
 public:
  // The component's two sinks, handed to the engine's run and the formatter's.
  Win32Platform(ICallBack_ForFNE* engine_sink, ITQPDFFormatterEvents* formatter_sink)
      : engine_sink_(engine_sink), formatter_sink_(formatter_sink) {}

  HResult create_engine(std::shared_ptr<EnginePort>* engine) override;
  HResult create_formatter(std::shared_ptr<FormatterPort>* formatter) override;
  std::string temp_folder() override;
  bool exists(const std::string& path) override;
  intptr_t create_new(const std::string& path) override;
  bool write(intptr_t file, const std::string& bytes) override;
  void close(intptr_t file) override;
  bool copy(const std::string& from, const std::string& to) override;
  void remove(const std::string& path) override;
  std::string date_text() override;
  std::string time_text() override;
  std::string ansi(const std::string& utf8) override;
  void show_parameters(const std::string& text) override;
  uint32_t process_id() override { return GetCurrentProcessId(); }

 private:
  ICallBack_ForFNE* engine_sink_;
  ITQPDFFormatterEvents* formatter_sink_;
};

}  // namespace fnc
