// Points the default output host's resources at the code tables the build generated (the
// "cvt" files of the build tree), so that tests load the same tables the program carries.
#pragma once
#include <string>

namespace outtest {

// Installs the file finder in the default host's record (out_reset_default removes it).
void use_generated_tables();
// The path of a generated table file (name in lower case, ".cvt").
std::string generated_table_path(const std::string& name);

}  // namespace outtest
