// The five-minute time stamp: the timer procedure that the main frame sets, and the line
// it hands to the console-print library.
#pragma once

#include <windows.h>
#include <ctime>
#include <string>

// "-----------Time Stamp[HH:MM:SS]------------\n" (44 characters) for the given local
// time, as 8-bit text in the calling thread's ANSI code page.
std::string FormatTimeStampLine(const tm& localTime);
// The line for a time that could not be converted: the brackets stay, empty.
std::string FormatTimeStampLineWithoutTime();

// A thread timer's procedure: prints the line for the current local time through
// yx_console_printf. Ignores its arguments.
void CALLBACK TimeStampTimerProc(HWND hWnd, UINT nMsg, UINT_PTR nIDEvent, DWORD dwTime);
