// The security descriptor of the log pipe.
#pragma once

#include <windows.h>
#include <string>

// Local accounts may open, read and write the pipe but not create further instances of it
// (FILE_CREATE_PIPE_INSTANCE is FILE_APPEND_DATA on a pipe) and not change its security or
// owner; network logons are denied outright. The creating user keeps full control.
std::wstring LogPipeSddl();

// Builds the descriptor into a LocalAlloc'ed block (free with LocalFree); NULL on failure.
PSECURITY_DESCRIPTOR CreateLogPipeSecurityDescriptor();
