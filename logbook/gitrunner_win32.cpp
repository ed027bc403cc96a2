/*
 * Runs git as a child process on Windows. It builds one command line that the child's C runtime
 * will split back into the same arguments, and starts git with CreateProcessW and inheritable pipe
 * write ends. Standard error is drained on a second thread while standard output is drained here,
 * so a full pipe cannot stall git. Afterwards it waits for the process and records its exit code.
 */
#include <windows.h>

#include <thread>

#include "gitrunner.h"

namespace fennmere {

namespace {

std::wstring Wide(const std::string& text)
{
    if (text.empty()) return {};
    // The first call, with no buffer, only measures the length; the second call fills the string.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// One argument as the C runtime splits a command line again.
std::wstring Quoted(const std::wstring& arg)
{
    // A non-empty argument without space, tab or quote goes as it is; an empty one becomes "".
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(ch == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += ch;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

void Drain(HANDLE pipe, std::string& into)
{
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
    ::CloseHandle(pipe);
}

}  // namespace

CGitResult RunGit(const std::string& folder, const std::vector<std::string>& args)
{
    CGitResult result;
    // Both pipes are made inheritable, then the read ends are excluded, so the child holds only
    // the write ends.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) || !::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        result.m_strErr = "cannot run git: no pipe";
        return result;
    }
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    std::wstring line = L"git -C " + Quoted(Wide(folder));
    for (const std::string& arg : args) line += L" " + Quoted(Wide(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // A null standard input, so git has nothing to read.
    startup.hStdInput = nullptr;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // With no application name, git is looked up from the first word of the command line.
    // CREATE_NO_WINDOW keeps a console from appearing.
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                         nullptr, &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (!started) {
        ::CloseHandle(outRead);
        ::CloseHandle(errRead);
        result.m_strErr = "cannot run git (is Git for Windows installed and on the PATH?)";
        return result;
    }
    // The lambda writes into result by reference, and the thread is joined before result is used.
    std::thread errors([&] { Drain(errRead, result.m_strErr); });
    Drain(outRead, result.m_strOut);
    errors.join();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    result.m_nExit = static_cast<int>(code);
    return result;
}

}  // namespace fennmere
