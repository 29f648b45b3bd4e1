// The protocol-only export worker of the service tests (see ServiceTree.h).
int main() { return 0; }
