// The catalogue of the widget library: which class the factory makes for each node type.
#pragma once

// Gives the factory a constructor for every node type the library builds; the start-up of the front
// end runs it before the first page is made.
void RegisterWidgetClasses();
