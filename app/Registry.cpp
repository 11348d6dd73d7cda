#include "app/Registry.h"

#include "app/ComputingTask.h"
#include "app/Document.h"

#include <algorithm>

void CRegistry::AddDocumentCommand(int id, DocumentHandler handler, DocumentUpdate update)
{
    m_docCommands[id] = DocCommand{std::move(handler), std::move(update)};
}

void CRegistry::AddProgramCommand(int id, ProgramHandler handler, ProgramUpdate update)
{
    m_progCommands[id] = ProgCommand{std::move(handler), std::move(update)};
}

bool CRegistry::AddTask(const QString& name, TaskRoutine routine)
{
    return SetComputingTaskRoutine(name, std::move(routine));
}

void CRegistry::AddMenuEntry(const GyMenuEntry& entry)
{
    // The same command in the same menu again replaces the earlier entry.
    if (entry.id != 0) {
        auto same = [&](const GyMenuEntry& e) {
            return e.id == entry.id && e.menu == entry.menu && e.submenu == entry.submenu;
        };
        auto it = std::find_if(m_menu.begin(), m_menu.end(), same);
        if (it != m_menu.end()) {
            *it = entry;
            return;
        }
    }
    m_menu.push_back(entry);
}

void CRegistry::AddUnsavedWorkSource(const std::string& name, UnsavedWorkSource source)
{
    m_unsavedWork[name] = std::move(source);
}

void CRegistry::AddProgramUnsavedWorkSource(const std::string& name, ProgramUnsavedWorkSource source)
{
    m_programUnsavedWork[name] = std::move(source);
}

void CRegistry::CollectUnsavedWork(CDocument& doc, std::vector<UnsavedWork>& work) const
{
    for (const auto& [name, source] : m_unsavedWork)
        if (source)
            source(doc, work);
}

void CRegistry::CollectProgramUnsavedWork(std::vector<UnsavedWork>& work) const
{
    for (const auto& [name, source] : m_programUnsavedWork)
        if (source)
            source(work);
}

bool CRegistry::ExecuteDocumentCommand(CDocument& doc, int id) const
{
    auto it = m_docCommands.find(id);
    if (it == m_docCommands.end() || !it->second.handler)
        return false;
    it->second.handler(doc);
    return true;
}

bool CRegistry::UpdateDocumentCommand(CDocument& doc, CCmdUI& ui) const
{
    auto it = m_docCommands.find(ui.m_nID);
    if (it == m_docCommands.end() || !it->second.update)
        return false;
    it->second.update(doc, ui);
    return true;
}

bool CRegistry::HasDocumentCommand(int id) const
{
    auto it = m_docCommands.find(id);
    return it != m_docCommands.end() && it->second.handler;
}

bool CRegistry::ExecuteProgramCommand(int id) const
{
    auto it = m_progCommands.find(id);
    if (it == m_progCommands.end() || !it->second.handler)
        return false;
    it->second.handler();
    return true;
}

bool CRegistry::UpdateProgramCommand(CCmdUI& ui) const
{
    auto it = m_progCommands.find(ui.m_nID);
    if (it == m_progCommands.end() || !it->second.update)
        return false;
    it->second.update(ui);
    return true;
}

bool CRegistry::HasProgramCommand(int id) const
{
    auto it = m_progCommands.find(id);
    return it != m_progCommands.end() && it->second.handler;
}

std::vector<GyMenuEntry> CRegistry::MenuEntries(unsigned kind) const
{
    std::vector<GyMenuEntry> out;
    for (const GyMenuEntry& e : m_menu)
        if (e.kinds & kind)
            out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const GyMenuEntry& a, const GyMenuEntry& b) { return a.order < b.order; });
    return out;
}

std::vector<std::string> CRegistry::MenuTitles(unsigned kind) const
{
    std::vector<std::string> titles;
    for (const GyMenuEntry& e : m_menu)
        if ((e.kinds & kind) && std::find(titles.begin(), titles.end(), e.menu) == titles.end())
            titles.push_back(e.menu);
    return titles;
}

void CRegistry::Clear()
{
    m_docCommands.clear();
    m_progCommands.clear();
    m_menu.clear();
    m_unsavedWork.clear();
    m_programUnsavedWork.clear();
}

CRegistry& GyRegistry()
{
    static CRegistry registry;
    return registry;
}
