// The protocol-only export manager of the service tests (see FakeManager.h).
int main() { return 1; }
