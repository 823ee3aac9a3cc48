# The store-review stand-in: its script, flow requests answered later, pollable launches, the
# null implementation.
zem_test(sdk_review LABEL services FOLDERS sdk/review DEPS sdk_review)
