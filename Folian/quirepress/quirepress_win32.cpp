// quirepress.exe: the PDF formatter's COM local server, a program without a window. It reads
// the formatter's switches and opens its log before anything else (registration runs too),
// then hands over to the shared start-up: RegServer/UnregServer, or the class objects of
// TQPDFFormatter, ContentHandler and ErrorHandler served until the shutdown monitor ends it.
#include <windows.h>

#include "Folian/TQPDF/formatter_io.h"
#include "Folian/TQPDF/formatter_log.h"
#include "Folian/quirepress/formatter_win32.h"
#include "Folian/server/server_start.h"
#include "quirepress.h"

namespace {

ServerClassFactory g_formatter_factory(create_tqpdf_formatter);
ServerClassFactory g_content_factory(create_content_handler);
ServerClassFactory g_error_factory(create_error_handler);

const ServerClassEntry kClasses[] = {
    {&CLSID_TQPDFFormatter, &g_formatter_factory, 101},
    {&CLSID_ContentHandler, &g_content_factory, 102},
    {&CLSID_ErrorHandler, &g_error_factory, 105},
};

void report(const char* line) {
  formatter_process().log.Write(line);
  OutputDebugStringA(line);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  FormatterProcess& proc = formatter_process();
  proc.version_text = CFileVersionText(nullptr);
  proc.flags.Read();
  proc.log.Open(fio_temp_folder() + kFormatterLogName, proc.version_text);

  ServerDescription server;
  server.instance = instance;
  server.libid = &LIBID_QUIREPRESSLib;
  server.classes = kClasses;
  server.class_count = sizeof kClasses / sizeof kClasses[0];
  server.report = report;
  const int code = server_main(server, command_line);

  proc.log.Write("<<<< Closing log file >>>>\r\n");
  proc.log.Close();
  return code;
}
