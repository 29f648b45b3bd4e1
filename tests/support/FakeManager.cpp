#include "tests/support/FakeManager.h"

#include "tests/support/ServiceTree.h"

namespace TestSupport {

FakeManager::FakeManager(ServiceTree &tree, Mode mode) : m_tree(tree), m_mode(mode) {}
FakeManager::~FakeManager() = default;
bool FakeManager::start(int) { return false; }
bool FakeManager::write(int, const QByteArray &, int) { return false; }
bool FakeManager::close(int) { return false; }
QByteArray FakeManager::waitForEvent(const QByteArray &, int) { return {}; }
bool FakeManager::hasEvent(const QByteArray &) const { return false; }
QList<QByteArray> FakeManager::events() const { return m_events; }
void FakeManager::readEvents() {}

} // namespace TestSupport
