/*
 * Gives short names to the nested types of PredicateFilter and builds errors in its domain, with
 * code 1, from a description.
 */
#pragma once

#include "platform/foundation/PredicateFilter.h"

#include <string>

// What the parts of the predicate filter share.
namespace vyra::PredicateFilterSupport {

using Expression = PredicateFilter::Expression;
using Node = PredicateFilter::Node;
using NodePtr = PredicateFilter::NodePtr;
using Operator = PredicateFilter::Operator;

inline Error syntaxError(std::string description)
{
    return Error::withDescription(PredicateFilter::kErrorDomain, 1, std::move(description));
}

}
