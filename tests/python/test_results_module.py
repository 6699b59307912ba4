import types

import pytest

from Velmora.monte_carlo import results


def test_result_keeps_its_binding_and_offers_its_members():
    binding = types.SimpleNamespace(number_of_classes=2, twice=lambda n: 2 * n)
    result = results.Result(binding=binding)
    assert result.binding is binding
    assert result.number_of_classes == 2
    assert result.twice(3) == 6
    assert {"binding", "number_of_classes", "twice"} <= set(dir(result))
    with pytest.raises(AttributeError):
        result.missing
    with pytest.raises(AttributeError):
        result.extra = 1


@pytest.mark.parametrize("args, kwargs", [((object(),), {}), ((), {}), ((), {"other": 1})])
def test_result_takes_only_the_keyword_binding(args, kwargs):
    with pytest.raises(TypeError):
        results.Result(*args, **kwargs)
