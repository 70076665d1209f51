#include "tools/download/download.h"

int wmain(int argc, wchar_t** argv) { return download_main(argc, argv); }
