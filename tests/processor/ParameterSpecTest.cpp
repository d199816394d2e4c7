/*
 * Checks two rules of ParameterSpec. A default-built spec is a Float entry on 0 to 1 with no
 * callbacks, automatable, and with no flags set. Copying or assigning a spec clears ignoreChanges
 * and keeps the other fields checked here.
 */
#include "processor/ParameterSpec.h"

#include <gtest/gtest.h>

TEST (ParameterSpec, DefaultsDescribeAPlainFloatEntry)
{
    ParameterSpec s;
    EXPECT_EQ (s.kind, ParameterKind::Float);
    EXPECT_EQ (s.range.start, 0.0f);
    EXPECT_EQ (s.range.end, 1.0f);
    EXPECT_EQ (s.range.interval, 0.0f);
    EXPECT_EQ (s.defaultValue, 0.0f);
    EXPECT_FALSE (s.valueToText || s.textToValue || s.onChange);
    EXPECT_TRUE (s.isAutomatable);
    EXPECT_FALSE (s.isMetaParameter || s.isDiscrete || s.applyImmediately || s.ignoreChanges);
    EXPECT_EQ (s.category, 0);
}

TEST (ParameterSpec, CopiesDropIgnoreChangesAndStayIndependent)
{
    int calls = 0;
    ParameterSpec source;
    source.paramID = "spaceEchoMix";
    source.label = "%";
    source.applyImmediately = true;
    source.ignoreChanges = true;
    source.onChange = [&calls] (float) { ++calls; };

    // Both the copy constructor and copy assignment are exercised, because each of them must drop
    // ignoreChanges on its own.
    ParameterSpec copy (source);
    ParameterSpec assigned;
    assigned = source;

    for (const auto* c : { &copy, &assigned })
    {
        EXPECT_FALSE (c->ignoreChanges);
        EXPECT_TRUE (c->applyImmediately);
        EXPECT_EQ (c->paramID, "spaceEchoMix");
        EXPECT_EQ (c->label, "%");
    }

    // Changing the source after the copy must not reach the copy: its label stays "%", and its
    // onChange still runs the lambda, so calls goes from 0 to 1.
    source.label = "db";
    source.onChange = nullptr;
    EXPECT_EQ (copy.label, "%");
    ASSERT_TRUE (copy.onChange);
    copy.onChange (1.0f);
    EXPECT_EQ (calls, 1);
}
