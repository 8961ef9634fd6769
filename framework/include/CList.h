// Ordered list with POSITION iteration; CStringList and CPtrList are its common forms.
// Header-only on purpose: it holds no statics, so every module may instantiate it.
#pragma once

#include "CObject.h"
#include "CString.h"

template <class TYPE>
class CList
{
public:
    // The block size is kept for callers that ask; nodes are allocated one at a time.
    explicit CList(int nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() { RemoveAll(); }

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    int GetBlockSize() const { return m_nBlockSize; }

    POSITION AddTail(const TYPE& v)
    {
        Node* p = new Node{v, m_pTail, nullptr};
        (m_pTail ? m_pTail->pNext : m_pHead) = p;
        m_pTail = p; ++m_nCount;
        return ToPos(p);
    }
    POSITION AddHead(const TYPE& v)
    {
        Node* p = new Node{v, nullptr, m_pHead};
        (m_pHead ? m_pHead->pPrev : m_pTail) = p;
        m_pHead = p; ++m_nCount;
        return ToPos(p);
    }
    void RemoveAll()
    {
        while (m_pHead) { Node* p = m_pHead; m_pHead = p->pNext; delete p; }
        m_pTail = nullptr; m_nCount = 0;
    }
    void RemoveAt(POSITION pos)
    {
        Node* p = FromPos(pos);
        (p->pPrev ? p->pPrev->pNext : m_pHead) = p->pNext;
        (p->pNext ? p->pNext->pPrev : m_pTail) = p->pPrev;
        delete p; --m_nCount;
    }

    POSITION GetHeadPosition() const { return ToPos(m_pHead); }
    POSITION GetTailPosition() const { return ToPos(m_pTail); }
    TYPE& GetHead() { return m_pHead->value; }
    TYPE& GetTail() { return m_pTail->value; }

    // Returns the element at pos and moves pos on (NULL after the last element).
    TYPE& GetNext(POSITION& pos) const { Node* p = FromPos(pos); pos = ToPos(p->pNext); return p->value; }
    TYPE& GetPrev(POSITION& pos) const { Node* p = FromPos(pos); pos = ToPos(p->pPrev); return p->value; }
    TYPE& GetAt(POSITION pos) const { return FromPos(pos)->value; }
    POSITION FindIndex(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
        Node* p = m_pHead;
        while (nIndex-- > 0) p = p->pNext;
        return ToPos(p);
    }
    POSITION Find(const TYPE& v) const
    {
        for (Node* p = m_pHead; p; p = p->pNext) if (p->value == v) return ToPos(p);
        return nullptr;
    }

private:
    struct Node { TYPE value; Node* pPrev; Node* pNext; };
    static POSITION ToPos(Node* p) { return reinterpret_cast<POSITION>(p); }
    static Node* FromPos(POSITION pos) { return reinterpret_cast<Node*>(pos); }

    int m_nBlockSize;
    int m_nCount = 0;
    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
};

class CStringList : public CList<CString>
{
public:
    explicit CStringList(int nBlockSize = 10) : CList<CString>(nBlockSize) {}
};

class CPtrList : public CList<void*>
{
public:
    explicit CPtrList(int nBlockSize = 10) : CList<void*>(nBlockSize) {}
};
