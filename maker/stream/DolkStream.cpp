// The stream's store and its readers.
#include "DolkStream.h"

extern "C" void DolkStreamPublish(DWORD, DWORD, DWORD, const void*, DWORD)
{
}
