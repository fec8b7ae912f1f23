#include "CrashReport.h"

#include <windows.h>

#include <cstdio>

namespace cmachine::testing
{

namespace
{
constexpr int deepestFrame = 64;
constexpr UINT abortStatus = 3;

/** One frame: the address (which addr2line takes, as Windows and Wine load our
    programs at their preferred base), its module and the offset in it. */
void printFrame (DWORD64 address)
{
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";

    if (GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR> (address), &module))
        GetModuleFileNameA (module, name, MAX_PATH);

    std::fprintf (stderr, "  0x%llx  %s+0x%llx\n", static_cast<unsigned long long> (address), name,
                  static_cast<unsigned long long> (address - reinterpret_cast<DWORD64> (module)));
}

/** Moves the context to the caller's frame, with the unwind tables that every
    x64 function but a leaf has. */
void unwindOneFrame (CONTEXT& context)
{
    DWORD64 imageBase = 0;
    auto* function = RtlLookupFunctionEntry (context.Rip, &imageBase, nullptr);

    if (function == nullptr)
    {
        // A leaf function: the return address is on top of the stack.
        context.Rip = *reinterpret_cast<const DWORD64*> (context.Rsp);
        context.Rsp += sizeof (DWORD64);
        return;
    }

    void* handlerData = nullptr;
    DWORD64 establisherFrame = 0;
    RtlVirtualUnwind (UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisherFrame, nullptr);
}

LONG WINAPI reportAndEnd (EXCEPTION_POINTERS* exception)
{
    std::fprintf (stderr, "unhandled exception 0x%08lx; the stack, innermost frame first:\n",
                  exception->ExceptionRecord->ExceptionCode);
    auto context = *exception->ContextRecord;

    for (int frame = 0; frame < deepestFrame && context.Rip != 0 && context.Rsp != 0; ++frame)
    {
        printFrame (context.Rip);
        unwindOneFrame (context);
    }

    std::fflush (stderr);
    TerminateProcess (GetCurrentProcess(), abortStatus);
    return EXCEPTION_EXECUTE_HANDLER;
}
} // namespace

void reportCrashesAndFail() { SetUnhandledExceptionFilter (reportAndEnd); }

} // namespace cmachine::testing
