#pragma once
// The panel's navigation keys, as the search field reports them to the panel view.

#include <QMetaType>

enum class SearchKey { up, down, left, right, submit, cancel };
