#include "scripting/host/JScriptEngine.h"

#include "scripting/host/ScriptBinding.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QThread>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace {

// A script's engine lives for one run. The engine compiles a function to
// machine code after a few calls by default (three); for a run that calls
// some members a handful of times, the code memory this costs (a mapping, a
// change of its protection for every function, the unmapping when the
// engine goes) is more than the compiled code saves. A function called this
// often is still compiled: a script's hot loops keep their speed. A value
// the user gave in the environment stands. Set while the program loads,
// before any thread or engine exists.
constexpr const char* kJitCallThreshold = "100";
const bool g_bJitCallThresholdSet = ::setenv("QV4_JIT_CALL_THRESHOLD", kJitCallThreshold, 0) == 0;

// Destroys the engines of finished runs, one after the other, on a thread
// of its own. An engine is moved to this thread before it is queued (from the
// thread it lives in), so that it is destroyed in its own thread. Before the
// application object goes, the queue is emptied and the thread ends.
class CEngineReaper : public QThread {
public:
    static CEngineReaper& Instance()
    {
        static CEngineReaper reaper;
        return reaper;
    }

    void Retire(std::unique_ptr<QJSEngine> engine)
    {
        std::unique_lock lock(m_mutex);
        if (!m_bStarted) {
            m_bStarted = true;
            m_bStop = false;
            start();
            if (QCoreApplication::instance())
                qAddPostRoutine(&CEngineReaper::Shutdown);
        }
        engine->moveToThread(this);
        m_queue.push_back(std::move(engine));
        ++m_nRetired;
        m_wake.notify_one();
    }

    void WaitIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_bBusy; });
    }

    std::size_t Retired()
    {
        std::lock_guard lock(m_mutex);
        return m_nRetired;
    }
    std::size_t Destroyed()
    {
        std::lock_guard lock(m_mutex);
        return m_nDestroyed;
    }

    ~CEngineReaper() override { Stop(); }

private:
    CEngineReaper() = default;

    static void Shutdown() { Instance().Stop(); }

    // Destroys what is queued, then ends the thread; a later retirement
    // starts it again.
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_bStarted)
                return;
            m_bStop = true;
            m_wake.notify_one();
        }
        wait();
        std::lock_guard lock(m_mutex);
        m_bStarted = false;
    }

    void run() override
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            std::unique_ptr<QJSEngine> engine = std::move(m_queue.front());
            m_queue.pop_front();
            m_bBusy = true;
            lock.unlock();
            engine.reset();
            lock.lock();
            m_bBusy = false;
            ++m_nDestroyed;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<std::unique_ptr<QJSEngine>> m_queue;
    bool m_bStarted = false, m_bStop = false, m_bBusy = false;
    std::size_t m_nRetired = 0, m_nDestroyed = 0;
};

} // namespace

void WaitForRetiredScriptEngines()
{
    CEngineReaper::Instance().WaitIdle();
}

std::size_t RetiredScriptEngineCount()
{
    return CEngineReaper::Instance().Retired();
}

std::size_t DestroyedScriptEngineCount()
{
    return CEngineReaper::Instance().Destroyed();
}

CJScriptEngine::CJScriptEngine() = default;

CJScriptEngine::~CJScriptEngine()
{
    // The binding's objects and open streams go before the engine, here:
    // the run's files are complete and its objects released when the run
    // ends. Nothing of the run refers to the engine afterwards.
    m_pBinding.reset();
    if (m_pEngine)
        CEngineReaper::Instance().Retire(std::move(m_pEngine));
}

HRESULT CJScriptEngine::SetScriptSite(CActiveScriptSite* site)
{
    if (!site)
        return E_POINTER;
    m_pSite = site;
    return S_OK;
}

HRESULT CJScriptEngine::InitNew()
{
    static_cast<void>(g_bJitCallThresholdSet);
    m_pEngine = std::make_unique<QJSEngine>();
    m_pBinding = std::make_unique<CScriptBinding>(*m_pEngine);
    m_pBinding->InstallJScriptGlobals();
    return S_OK;
}

HRESULT CJScriptEngine::ParseScriptText(const std::string& text)
{
    if (!m_pEngine)
        return E_UNEXPECTED;
    // The engine compiles and runs in one step: a syntax error stops the
    // script before any of it runs and reaches the site from Start.
    m_strText = text;
    return S_OK;
}

HRESULT CJScriptEngine::Start()
{
    if (!m_pEngine || !m_pSite)
        return E_UNEXPECTED;
    QStringList stack;
    const QJSValue result = m_pEngine->evaluate(QString::fromStdString(m_strText),
                                                QString::fromLatin1(kScriptSourceName), 1, &stack);
    // A thrown value that is not an Error leaves no error value: the stack of
    // the exception tells.
    if (result.isError() || !stack.isEmpty()) {
        m_pSite->OnScriptError(LocateScriptError(result, stack, m_strText));
        return E_FAIL;
    }
    return S_OK;
}
