// What a handler takes down while an event is dispatched (the widgets of a page's nodes, the nodes
// and their data records) may still be read by the code that called the handler: the widget that
// sent the event, the focus manager that blurs it next. While an event is dispatched such things
// are queued and freed when the outermost dispatch returns; outside a dispatch they go at once.
#pragma once

// Marks one event dispatch (key, pointer, timer, focus change) for as long as it lives. Dispatches
// nest; leaving the outermost one frees what was queued.
class CDispatchScope {
public:
    CDispatchScope();
    ~CDispatchScope();
    CDispatchScope(const CDispatchScope&) = delete;
    CDispatchScope& operator=(const CDispatchScope&) = delete;
};

bool InEventDispatch();

// Calls release(object) now outside a dispatch, else when the outermost dispatch returns. Releases
// run in the order they were asked for.
void ReleaseAfterDispatch(void (*release)(void* object), void* object);
