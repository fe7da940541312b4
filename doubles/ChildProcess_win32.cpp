// A child process on Windows: CreateProcessW with its standard output and
// error on pipes that two threads drain, so a child that writes much never
// blocks on a full pipe. Ctrl-C and Ctrl-Break reach the child through its
// console: the child gets a console of its own, and the test attaches to it
// for the moment of sending.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <csignal>
#include <mutex>
#include <thread>

#include "doubles/ChildProcess.h"

namespace morvane::test {

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n);
    return out;
}

// One argument as the C run time's parser reads it back.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

// The test's environment with the setup's variables put in or replaced.
std::wstring environmentBlock(const std::map<std::string, std::string>& extra) {
    std::map<std::wstring, std::wstring> vars;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* e = env; *e != L'\0'; e += wcslen(e) + 1) {
        const std::wstring entry = e;
        const size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
        if (eq != std::wstring::npos) {
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    FreeEnvironmentStringsW(env);
    for (const auto& [name, value] : extra) {
        vars[widen(name)] = widen(value);
    }
    std::wstring block;
    for (const auto& [name, value] : vars) {
        block += name + L"=" + value;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// A pipe whose write end the child inherits.
bool childWritePipe(HANDLE& read, HANDLE& write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherit, 0)) {
        return false;
    }
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

void drain(HANDLE pipe, std::string& sink) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) {
        sink.append(buf, n);
    }
}

// The C run time writes text streams with CRLF line ends on Windows; the
// tests compare the text, so lines end in LF as elsewhere.
std::string withUnixLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            out.push_back(text[i]);
        }
    }
    return out;
}

BOOL WINAPI ignoreConsoleEvents(DWORD) {
    return TRUE;
}

// Attaching to the child's console is a process-wide state.
std::mutex consoleMutex;

}  // namespace

struct ChildProcess::Handles {
    PROCESS_INFORMATION process{};
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    std::string outText;
    std::string errText;
    std::thread outReader;
    std::thread errReader;
};

ChildProcess::ChildProcess(const std::string& program, const Setup& setup,
                           const Redirects& redirects)
    : h_(new Handles) {
    if (!redirects.stdinFile.empty() || redirects.stdinPipe || !redirects.stdoutFile.empty()) {
        return;  // the tests that redirect are POSIX tests
    }
    HANDLE outWrite = nullptr;
    HANDLE errWrite = nullptr;
    if (!childWritePipe(h_->out, outWrite) || !childWritePipe(h_->err, errWrite)) {
        return;
    }
    std::map<std::string, std::string> env = setup.env;
    if (setup.notice) {
        noticePath_ = newNoticePath();
        env["MORVANE_SIM_NOTIFY_PATH"] = noticePath_;
    }
    std::wstring commandLine = quoted(widen(program));
    for (const std::string& a : setup.args) {
        commandLine += L" " + quoted(widen(a));
    }
    std::wstring block = environmentBlock(env);

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    start.wShowWindow = SW_HIDE;
    start.hStdInput = nullptr;
    start.hStdOutput = outWrite;
    start.hStdError = errWrite;
    const std::wstring application = widen(program);
    if (CreateProcessW(application.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_CONSOLE, &block[0], nullptr, &start,
                       &h_->process)) {
        h_->outReader = std::thread(drain, h_->out, std::ref(h_->outText));
        h_->errReader = std::thread(drain, h_->err, std::ref(h_->errText));
    } else {
        h_->process = PROCESS_INFORMATION{};
    }
    CloseHandle(outWrite);
    CloseHandle(errWrite);
}

ChildProcess::~ChildProcess() {
    if (h_->process.hProcess != nullptr) {
        if (!finished_) {
            TerminateProcess(h_->process.hProcess, 1);
            WaitForSingleObject(h_->process.hProcess, INFINITE);
        }
        CloseHandle(h_->process.hThread);
        CloseHandle(h_->process.hProcess);
    }
    for (std::thread* t : {&h_->outReader, &h_->errReader}) {
        if (t->joinable()) {
            t->join();
        }
    }
    for (HANDLE pipe : {h_->out, h_->err}) {
        if (pipe != nullptr) {
            CloseHandle(pipe);
        }
    }
    removeNotice();
    delete h_;
}

bool ChildProcess::started() const {
    return h_->process.hProcess != nullptr;
}

void ChildProcess::sendSignal(int sig) {
    if (!started() || finished_) {
        return;
    }
    const DWORD event = sig == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
    std::lock_guard<std::mutex> lock(consoleMutex);
    // The event goes to every process on the console, this one too while it
    // is attached: it ignores them.
    FreeConsole();
    if (AttachConsole(h_->process.dwProcessId)) {
        SetConsoleCtrlHandler(ignoreConsoleEvents, TRUE);
        GenerateConsoleCtrlEvent(event, 0);
        FreeConsole();
    }
}

ChildResult ChildProcess::finish(unsigned timeoutMs) {
    ChildResult result;
    if (!started() || finished_) {
        return result;
    }
    if (WaitForSingleObject(h_->process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        result.timedOut = true;
        TerminateProcess(h_->process.hProcess, 1);
        WaitForSingleObject(h_->process.hProcess, INFINITE);
    }
    finished_ = true;
    h_->outReader.join();
    h_->errReader.join();
    DWORD code = 0;
    GetExitCodeProcess(h_->process.hProcess, &code);
    if (!result.timedOut) {
        result.exitStatus = int(code);
    }
    result.out = withUnixLineEnds(h_->outText);
    result.err = withUnixLineEnds(h_->errText);
    return result;
}

std::string selfExecutable() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(sizeof path / sizeof path[0]));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path, int(n), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, int(n), &out[0], bytes, nullptr, nullptr);
    return out;
}

}  // namespace morvane::test
