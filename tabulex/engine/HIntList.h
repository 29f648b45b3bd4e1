#pragma once
// A list of ints, each value in a node of its own, the nodes doubly linked.
// Every node is counted as a live object; the list deletes its nodes. Not
// copyable.

class HIntList {
public:
    HIntList() = default;
    ~HIntList();
    HIntList(const HIntList &) = delete;
    HIntList &operator=(const HIntList &) = delete;

    void append(int value);
    // Inserts before position pos; at the end when pos is not below the
    // count, at the front when it is negative.
    void insert(int pos, int value);
    int count() const { return m_count; }
    // The value at position i, walked from the nearer end; 0 outside the list.
    int at(int i) const;

private:
    struct Node {
        int value = 0;
        Node *prev = nullptr;
        Node *next = nullptr;
    };
    Node *nodeAt(int i) const;

    Node *m_first = nullptr;
    Node *m_last = nullptr;
    int m_count = 0;
};
